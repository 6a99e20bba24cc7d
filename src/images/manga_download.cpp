#include "images/manga_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/utf8.h"
#include "images/cache_commands.h"
#include "images/downloaded_manga.h"
#include "images/page_commands.h"
#include "platform/thread.h"
#include "platform/unicode.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFolderNameCharacters = 80;

bool is_kept(char32_t c) { return c == U'-' || c == U'_' || platform::is_unicode_alphanumeric(c); }

std::string error_text(const std::error_code& error) { return platform::system_error_text(error.value()); }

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

// Copies `source` to a fresh temporary file beside `target` and renames it into place, so
// `target` is only ever replaced by a whole copy, never left truncated by a failed one.
std::optional<std::error_code> copy_into_place(const fs::path& source, const fs::path& target) {
  std::string temporary = (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return std::error_code(errno, std::generic_category());
  ::close(descriptor);
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(temporary, target, error);
  if (!error) return std::nullopt;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return error;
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

Result<MangaDownloadResult> download_manga(const platform::App& app, const MangaDownloadRequest& request) {
  if (request.pages == 0) return fail("Manga has no pages");
  ImageRequest page_request{request.manga_id, request.host, request.bucket, request.photos_id, std::nullopt};
  if (auto valid = validate_request(page_request); !valid) return valid.take_error();

  auto library = downloaded_manga_folder(app);
  if (!library) return library.take_error();
  const fs::path folder = *library / (safe_folder_name(request.title) + "-" + request.manga_id);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error_text(error));

  // Pages go strictly one after another, and nothing is sized by the page count: it may be 2^32 - 1.
  for (std::uint32_t page = 1;; ++page) {
    page_request.page = page;
    auto cached = download_page(app, page_request);
    if (!cached) return cached.take_error();
    const fs::path source(*cached);
    if (auto copy_error = copy_into_place(source, folder / page_file_name(page, request.pages, extension_of(source))))
      return fail(error_text(*copy_error));
    (void)app.emit("download-progress", to_json(DownloadProgress{page, request.pages}));
    if (page == request.pages) break;
  }

  if (auto opened = open_folder(folder); !opened) return opened.take_error();
  if (!is_valid_utf8(folder.native())) return fail("Downloads path is not valid UTF-8");
  return MangaDownloadResult{folder.native(), request.pages};
}

}  // namespace quarn::images
