/*
 * Packs a saved manga folder into one comic archive and describes it in a ComicInfo.xml member.
 * Pages pass through one by one: each is read, added to the zip and noted in a ComicInfo, whose
 * XML can be written only once the last page is in. The zip writes through an AtomicFile, so a
 * step that fails before the rename leaves an earlier archive as it was.
 */
#include "images/cbz_export.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/system_error.h"
#include "images/atomic_file.h"
#include "images/downloaded_manga.h"
#include "images/saved_manga_actions.h"
#include "platform/stored_zip.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

// Text for an element or a quoted attribute; characters XML 1.0 cannot hold at all are left out.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative (0xC3 is
        // -61); without the cast they would fail the test and be dropped with the control
        // characters.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

Result<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(system_error_text(errno));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail(system_error_text(errno));
  return bytes;
}

long long seconds_since_1970(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  // A time that cannot be read counts as 0 and does not stop the export.
  if (error) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

}  // namespace

std::string comic_info_xml(const ComicInfo& info) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<ComicInfo xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  xml += "  <Title>" + xml_text(info.title) + "</Title>\n";
  xml += "  <Series>" + xml_text(info.title) + "</Series>\n";
  if (!info.manga_id.empty()) xml += "  <Notes>Quarn manga id: " + xml_text(info.manga_id) + "</Notes>\n";
  xml += "  <PageCount>" + std::to_string(info.pages.size()) + "</PageCount>\n";
  // "Yes" alone is read right to left by some readers, so a title read left to right says "No".
  xml += std::string("  <Manga>") + (info.direction == ReadingDirection::RightToLeft ? "YesAndRightToLeft" : "No") +
         "</Manga>\n";
  xml += "  <Pages>\n";
  // Image is the page's position counted from 0, so the third page gets "2"; info.pages must
  // therefore keep the order of the archive's pages.
  for (std::size_t i = 0; i < info.pages.size(); ++i) {
    const auto& page = info.pages[i];
    xml += "    <Page Image=\"" + std::to_string(i) + "\"";
    if (i == 0) xml += " Type=\"FrontCover\"";
    xml += " ImageSize=\"" + std::to_string(page.bytes) + "\"";
    // An unknown size leaves both attributes out rather than claiming 0.
    if (page.size)
      xml += " ImageWidth=\"" + std::to_string(page.size->width) + "\" ImageHeight=\"" +
             std::to_string(page.size->height) + "\"";
    xml += " />\n";
  }
  xml += "  </Pages>\n</ComicInfo>\n";
  return xml;
}

Result<std::string> export_downloaded_manga(const App& app, std::string_view path, ReadingDirection direction) {
  auto folder = saved_manga_folder(app, path);
  if (!folder) return folder.take_error();
  const auto files = saved_page_files(*folder);
  if (files.empty()) return fail("The manga has no saved pages");
  const std::string name = folder->filename().native();
  // The suffix is appended, not put in with replace_extension, which would take the end of a
  // dotted name for an extension: "Vol. 2" would become "Vol.cbz".
  const fs::path target = folder->parent_path() / (name + ".cbz");

  auto file = AtomicFile::create(target);
  if (!file) return file.take_error();
  // The sink refers to `file`, which therefore has to outlive `zip`.
  auto zip = platform::StoredZipWriter::open([&file](std::string_view bytes) { return file->write(bytes); });
  if (!zip) return zip.take_error();

  auto [title, manga_id] = split_folder_name(name);
  ComicInfo info{std::move(title), std::move(manga_id), direction, {}};
  long long newest = 0;
  // One page in memory at a time: its size is read from the same bytes that go into the archive.
  for (const auto& page_file : files) {
    const fs::path page = *folder / page_file;
    auto bytes = read_whole(page);
    if (!bytes) return bytes.take_error();
    const long long modified = seconds_since_1970(page);
    // The latest page time also dates ComicInfo.xml, so exporting unchanged pages again gives that
    // member the same time.
    newest = std::max(newest, modified);
    if (auto added = zip->add(page_file, *bytes, modified); !added) return added.take_error();
    info.pages.push_back(ComicPage{page_file, bytes->size(), image_size(*bytes)});
  }
  if (auto added = zip->add("ComicInfo.xml", comic_info_xml(info), newest); !added) return added.take_error();
  // The zip's closing records still go through `file`, so this has to come before commit(), which
  // closes the descriptor and renames.
  if (auto finished = zip->finish(); !finished) return finished.take_error();
  if (auto committed = file->commit(); !committed) return committed.take_error();
  return target.native();
}

}  // namespace quarn::images
