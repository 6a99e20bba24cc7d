#include "images/manga_download.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/system_error.h"
#include "common/utf8.h"
#include "images/atomic_file.h"
#include "images/cache_commands.h"
#include "images/download_records.h"
#include "images/downloaded_manga.h"
#include "images/page_fetchers.h"
#include "images/saved_manga_actions.h"
#include "images/validate_request.h"
#include "platform/runtime.h"
#include "platform/unicode.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFolderNameCharacters = 80;
// The longest file name, in bytes, that Linux file systems take.
constexpr std::size_t kMaxFileNameBytes = 255;

bool is_kept(char32_t c) { return c == U'-' || c == U'_' || platform::is_unicode_alphanumeric(c); }

std::string error_text(const std::error_code& error) { return system_error_text(error.value()); }

// The page number padded with zeros to the width of the largest one, at least 3 digits.
std::string page_file_name(std::uint32_t page, std::uint32_t pages, const std::string& extension) {
  const auto width = std::max<std::size_t>(3, std::to_string(pages).size());
  auto number = std::to_string(page);
  return std::string(width - std::min(width, number.size()), '0') + number + "." + extension;
}

std::string extension_of(const fs::path& file) {
  auto extension = file.extension().native();
  if (!extension.empty()) extension.erase(0, 1);  // the leading "."
  if (extension.empty() || !is_valid_utf8(extension)) return "jpg";
  return extension;
}

}  // namespace

std::string to_json(const MangaDownloadResult& result) {
  nlohmann::ordered_json json{{"path", result.path}, {"pages", result.pages}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string safe_folder_name(std::string_view title) {
  // Spaces are held back until a kept character follows, which trims both ends and folds
  // runs into one; the cut at 80 characters may still fall right after such a space.
  std::string name;
  std::size_t characters = 0;
  bool space_pending = false;
  for (std::size_t at = 0; at < title.size() && characters < kMaxFolderNameCharacters;) {
    const std::size_t start = at;
    const char32_t c = next_utf8_character(title, at);
    if (c == U' ') {
      space_pending = characters > 0;
      continue;
    }
    if (space_pending) {
      name += ' ';
      space_pending = false;
      if (++characters == kMaxFolderNameCharacters) break;
    }
    if (is_kept(c))
      name.append(title.substr(start, at - start));
    else
      name += '_';
    ++characters;
  }
  return name.empty() ? "manga" : name;
}

Result<std::string> download_folder_name(std::string_view title, std::string_view manga_id) {
  const std::string suffix = "-" + std::string(manga_id);
  if (suffix.size() > kMaxFileNameBytes) return fail("mangaId is too long for a folder name");
  std::string name = safe_folder_name(title);
  if (name.size() + suffix.size() > kMaxFileNameBytes) {
    std::size_t cut = kMaxFileNameBytes - suffix.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    name.resize(cut);
  }
  return name + suffix;
}

namespace {

// Saves pages 1 to request.pages of the request into `folder`, leaving out those in `kept`, and
// reports each page saved. Pages are fetched a few at once, but saved into the folder and reported
// strictly one after another: a failed page ends the run with nothing after it in the folder.
// Nothing is sized by the page count: it may be 2^32 - 1.
Status save_pages(const App& app, const MangaDownloadRequest& request, const fs::path& folder,
                  const std::set<std::uint32_t>& kept, const std::function<void(std::uint32_t)>& saved) {
  PageFetchers fetchers(app, ImageRequest{request.manga_id, request.host, request.bucket, request.photos_id, std::nullopt},
                        request.pages, kept);
  for (std::uint32_t page = 1;; ++page) {
    if (!kept.contains(page)) {
      auto cached = fetchers.take(page);
      if (!cached) return cached.take_error();
      const fs::path source(*cached);
      if (auto copied =
              copy_file_atomically(source, folder / page_file_name(page, request.pages, extension_of(source)));
          !copied)
        return copied.take_error();
      saved(page);
    }
    if (page == request.pages) break;
  }
  return {};
}

}  // namespace

Result<MangaDownloadResult> download_manga(const App& app, const MangaDownloadRequest& request) {
  if (request.pages == 0) return fail("Manga has no pages");
  if (auto valid = validate_request(ImageRequest{request.manga_id, request.host, request.bucket, request.photos_id,
                                                 std::nullopt});
      !valid)
    return valid.take_error();

  auto library = downloaded_manga_folder(app);
  if (!library) return library.take_error();
  auto folder_name = download_folder_name(request.title, request.manga_id);
  if (!folder_name) return folder_name.take_error();
  const fs::path folder = *library / *folder_name;
  // Known before any work, so that a failure here leaves nothing behind.
  if (!is_valid_utf8(folder.native())) return fail("Downloads path is not valid UTF-8");
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error_text(error));
  // Remembered beside the cache, so that the offline library can mark a download that stopped and
  // resume it. Losing the record only loses that: the download goes on whatever the state folder does.
  (void)write_download_record(app, *folder_name, DownloadRecord{request.pages, false, request});

  if (auto saved = save_pages(app, request, folder, {},
                              [&](std::uint32_t page) {
                                (void)app.emit("download-progress", to_json(DownloadProgress{page, request.pages}));
                              });
      !saved)
    return saved.take_error();
  (void)write_download_record(app, *folder_name, DownloadRecord{request.pages, true, request});

  // Every page is saved: a desktop that cannot show the folder does not make that a failure (the
  // answer names the folder, and the window tells the user where it went), nor does the answer
  // wait for the opener to start, or for a file manager that some desktops' opener stays with
  // until it closes.
  platform::spawn([folder] { (void)show_folder(folder); });
  return MangaDownloadResult{folder.native(), request.pages};
}

Result<MangaDownloadResult> resume_downloaded_manga(const App& app, std::string_view path) {
  auto folder = saved_manga_folder(app, path);
  if (!folder) return folder.take_error();
  const std::string name = folder->filename().native();
  const auto record = read_download_record(app, name);
  // The record must be this folder's own: a request whose folder is another one is not resumed here.
  const auto own_folder =
      record && record->request ? download_folder_name(record->request->title, record->request->manga_id) : Error{};
  if (!record || record->finished || !record->request || record->request->pages == 0 || !own_folder ||
      *own_folder != name)
    return fail("Not a stopped download");
  const MangaDownloadRequest& request = *record->request;
  if (auto valid = validate_request(ImageRequest{request.manga_id, request.host, request.bucket, request.photos_id,
                                                 std::nullopt});
      !valid)
    return valid.take_error();

  std::set<std::uint32_t> kept;
  for (const auto& file : saved_page_files(*folder))
    if (const auto page = page_number_of(file); page && *page <= request.pages) kept.insert(*page);
  const nlohmann::ordered_json folder_json = folder->native();
  if (auto saved = save_pages(app, request, *folder, kept,
                              [&](std::uint32_t page) {
                                nlohmann::ordered_json progress{
                                    {"path", folder_json}, {"current", page}, {"total", request.pages}};
                                (void)app.emit(kResumeProgressEvent,
                                               progress.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                              });
      !saved)
    return saved.take_error();
  if (auto written = write_download_record(app, name, DownloadRecord{request.pages, true, request}); !written)
    return written.take_error();
  return MangaDownloadResult{folder->native(), request.pages};
}

}  // namespace quarn::images
