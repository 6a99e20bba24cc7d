// Export as CBZ: each page's size read from its header, the archive's index, and the archive itself
// read back by another ZIP reader (Python's zipfile).
#include "images/cbz_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/image_size.h"
#include "support/fake_app.h"
#include "support/files.h"

namespace quarn::images {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Builds the start of a PNG: 16 bytes of signature and chunk header, then width and height at four
// bytes each. Cutting the result to 20 bytes, as one case does, keeps the width and loses the
// height. The s suffix is needed because the literals contain zero bytes, at which a plain C
// string would end.
std::string png(std::uint32_t width, std::uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s;
  // Writes the highest byte first, as PNG requires: 640 becomes 00 00 02 80.
  for (const auto value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
  return bytes + "\x08\x06\0\0\0"s + "rest of the file";
}

TEST(ImageSize, ReadFromEachFormatsHeader) {
  // The length field of the Exif segment counts its own two bytes, so 300 bytes of filler need
  // 302, written 01 2E in the case below. The case that runs past the end declares 7F FF, or
  // 32767, over the same 300 bytes.
  const std::string exif(300, 'x');
  // The formats store sizes differently. JPEG frames give height before width, so 03 20 02 58 is
  // 800 by 600 and reads as 600 wide. The lossless and extended WebP headers store each side less
  // one: 57 02, low byte first, is 599 and gives 600.
  const struct {
    const char* name;
    std::string bytes;
    // No value means that no usable size was found, which includes a well-formed header with a
    // width of zero.
    std::optional<ImageSize> size;
  } cases[] = {
      {"png", png(640, 960), ImageSize{640, 960}},
      {"png without its IHDR chunk first", "\x89PNG\r\n\x1A\n\0\0\0\x0DtEXt\0\0\0\x01\0\0\0\x01"s, std::nullopt},
      {"png cut short", png(640, 960).substr(0, 20), std::nullopt},
      // APP1 (a long one), a stand-alone fill byte, then a baseline frame: height before width.
      {"baseline jpeg after an Exif block",
       "\xFF\xD8\xFF\xE1\x01\x2E"s + exif + "\xFF\xFF\xC0\x00\x11\x08\x03\x20\x02\x58\x03"s, ImageSize{600, 800}},
      {"progressive jpeg after a Huffman table",
       "\xFF\xD8\xFF\xC4\x00\x04\x00\x00\xFF\xC2\x00\x11\x08\x00\x10\x00\x20\x03"s, ImageSize{32, 16}},
      {"jpeg without a frame", "\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s, std::nullopt},
      {"jpeg whose segment runs past the end", "\xFF\xD8\xFF\xE1\x7F\xFF"s + exif, std::nullopt},
      {"lossy webp", "RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9D\x01\x2A\x58\x02\x20\x03"s, ImageSize{600, 800}},
      {"lossless webp", "RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F\x57\x02\x70\x00\x00\0\0\0\0"s, ImageSize{600, 449}},
      {"extended webp", "RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\0\0\0\0\x57\x02\0\x1F\x03\0"s, ImageSize{600, 800}},
      {"webp of another kind", "RIFF\0\0\0\0WEBPALPH\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s, std::nullopt},
      {"a zero width", png(0, 960), std::nullopt},
      {"not an image", "GIF89a\x10\0\x10\0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(image_size(c.bytes), c.size) << c.name;
}

TEST(ComicInfo, NamesTheTitleItsIdDirectionAndEveryPage) {
  // The title holds characters that XML must escape, and the second page has no known size, so its
  // entry must leave out the width and height attributes and not write zeros.
  ComicInfo info{"Tom & Jerry <\"1\">", "1001", ReadingDirection::RightToLeft,
                 {{"001.png", 1234, ImageSize{600, 800}}, {"002.jpg", 99, std::nullopt}}};
  const std::string xml = comic_info_xml(info);
  // The fragments are matched as literal text, so attribute order and spacing count. The title is
  // expected again as the series, and only page 0 is marked as the front cover.
  for (const char* part : {"<Title>Tom &amp; Jerry &lt;&quot;1&quot;&gt;</Title>",
                           "<Series>Tom &amp; Jerry &lt;&quot;1&quot;&gt;</Series>", "<Notes>Quarn manga id: 1001</Notes>",
                           "<PageCount>2</PageCount>", "<Manga>YesAndRightToLeft</Manga>",
                           "<Page Image=\"0\" Type=\"FrontCover\" ImageSize=\"1234\" ImageWidth=\"600\" "
                           "ImageHeight=\"800\" />",
                           "<Page Image=\"1\" ImageSize=\"99\" />"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
  // The schema's sequence: Title, Series, Notes, PageCount, Manga, Pages.
  EXPECT_LT(xml.find("<Series>"), xml.find("<Notes>"));
  EXPECT_LT(xml.find("<Notes>"), xml.find("<PageCount>"));
  EXPECT_LT(xml.find("<PageCount>"), xml.find("<Manga>"));
  EXPECT_LT(xml.find("<Manga>"), xml.find("<Pages>"));

  // The same record is changed and written again: left to right becomes "No", and an empty id
  // drops the whole Notes element.
  info.direction = ReadingDirection::LeftToRight;
  info.manga_id.clear();
  const std::string left_to_right = comic_info_xml(info);
  EXPECT_NE(left_to_right.find("<Manga>No</Manga>"), std::string::npos);
  EXPECT_EQ(left_to_right.find("<Notes>"), std::string::npos);
}

// What Python's zipfile reads from the archive: per member its name, whether it is stored, and
// whether its bytes match the file of that name in the folder; then ComicInfo.xml.
std::string read_back(const fs::path& archive, const fs::path& folder) {
  // Prints one line per page in archive order, then the last member's name, which shows that the
  // index comes at the end. testzip returns None when each member's checksum holds; a failed
  // assertion prints a traceback, and the comparison in the test then fails with that text.
  const std::string script =
      "import sys, zipfile, os\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    if i.filename == 'ComicInfo.xml': continue\n"
      "    same = z.read(i) == open(os.path.join(sys.argv[2], i.filename), 'rb').read()\n"
      "    print(i.filename, i.compress_type == zipfile.ZIP_STORED, same)\n"
      "print(z.namelist()[-1])\n";
  // Two levels above the archive is Downloads, outside the Quarn folder, so the script does not
  // appear in the listing the test makes of that folder later.
  const fs::path script_file = archive.parent_path().parent_path() / "read_back.py";
  testing::write_file(script_file, script);
  // The single quotes keep paths with spaces whole, as in "Paper Moon Courier-1004"; the paths
  // must not contain a single quote themselves. Error output is merged in, so a Python failure
  // shows up in the returned text.
  const std::string command = "python3 '" + script_file.native() + "' '" + archive.native() + "' '" +
                              folder.native() + "' 2>&1";
  // Closing the pipe waits for Python to end. Its exit status is not looked at, and if the process
  // cannot be started the result is an empty string.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

TEST(CbzExport, PagesInOrderStoredAsTheyAreThenTheIndex) {
  testing::FakeApp app;
  const fs::path root = *app.downloads / "Quarn";
  const fs::path folder = root / "Paper Moon Courier-1004";
  // Written out of order on purpose of the check below, which expects the pages sorted by name:
  // 001, 002, 010.
  testing::write_file(folder / "002.jpg", "\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x10\x00\x20\x03"s + std::string(5000, 'j'));
  // The 70000 zero bytes would compress very well, yet the page is expected to be stored
  // unchanged.
  testing::write_file(folder / "001.png", png(600, 800) + std::string(70000, '\0'));
  testing::write_file(folder / "010.webp", "RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\0\0\0\0\x57\x02\0\x1F\x03\0"s);
  // Must not reach the archive: the text read back has no line for it.
  testing::write_file(folder / "notes.txt", "not a page");
  // Occupies the name the export will use. The export has to replace it, or Python could not open
  // the result as a ZIP file.
  testing::write_file(root / "Paper Moon Courier-1004.cbz", "an earlier export");

  auto archive = export_downloaded_manga(app, folder.native(), ReadingDirection::RightToLeft);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(*archive, (root / "Paper Moon Courier-1004.cbz").native());
  EXPECT_EQ(read_back(*archive, folder), "001.png True True\n002.jpg True True\n010.webp True True\nComicInfo.xml\n");
  // Nothing but the folder and its archive: no temporary left over.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().native());
  // A directory iterator gives entries in no fixed order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Paper Moon Courier-1004", "Paper Moon Courier-1004.cbz"}));

  // Created only after the listing above, which would otherwise find a third entry. The folder
  // exists and holds a file, but none that counts as a page.
  testing::write_file(root / "Empty-5" / "cover.txt", "no pages");
  EXPECT_EQ(export_downloaded_manga(app, (root / "Empty-5").native(), ReadingDirection::RightToLeft).error(),
            "The manga has no saved pages");
  // This path leads to Downloads itself, so the export must refuse it before it looks for pages.
  EXPECT_EQ(export_downloaded_manga(app, (root / "..").native(), ReadingDirection::RightToLeft).error(),
            "Not a downloaded manga folder");
}

}  // namespace
}  // namespace quarn::images
