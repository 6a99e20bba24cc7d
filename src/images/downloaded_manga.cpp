#include "images/downloaded_manga.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <system_error>
#include <tuple>

#include <nlohmann/json.hpp>

#include "common/system_error.h"
#include "common/utf8.h"
#include "config/app_config.h"
#include "images/page_commands.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMinimumDigits = 3;
constexpr std::size_t kMaximumDigits = 10;  // 4294967295

struct PageFile {
  std::string name;
  fs::file_time_type written;
};

// Links are left out: the offline page may only read what really lies inside Downloads/Quarn.
bool is_plain(const fs::directory_entry& entry, fs::file_type type) {
  std::error_code error;
  return entry.symlink_status(error).type() == type && !error;
}

// One file per page number; when a later download left another extension beside an earlier
// one, the file written last is the page.
std::vector<PageFile> page_files_of(const fs::path& folder) {
  std::map<std::uint32_t, PageFile> pages;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().native();
    const auto number = page_number_of(name);
    if (!number || !is_plain(*it, fs::file_type::regular)) continue;
    std::error_code time_error;
    const auto written = it->last_write_time(time_error);
    if (time_error) continue;
    auto [existing, added] = pages.try_emplace(*number, PageFile{name, written});
    if (!added && std::tie(written, existing->second.name) > std::tie(existing->second.written, name))
      existing->second = PageFile{name, written};
  }
  std::vector<PageFile> files;
  files.reserve(pages.size());
  for (auto& [number, file] : pages) files.push_back(std::move(file));
  return files;
}

}  // namespace

// The identifier holds no "-" in practice, the title may.
std::pair<std::string, std::string> split_folder_name(const std::string& name) {
  const auto dash = name.rfind('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == name.size()) return {name, ""};
  return {name.substr(0, dash), name.substr(dash + 1)};
}

std::vector<std::string> saved_page_files(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& page : page_files_of(folder)) names.push_back(std::move(page.name));
  return names;
}

std::optional<std::uint32_t> page_number_of(std::string_view file_name) {
  const auto dot = file_name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = file_name.substr(0, dot);
  const std::string_view extension = file_name.substr(dot + 1);
  if (digits.size() < kMinimumDigits || digits.size() > kMaximumDigits) return std::nullopt;
  if (std::find(kPageExtensions.begin(), kPageExtensions.end(), extension) == kPageExtensions.end())
    return std::nullopt;
  std::uint32_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size() || number == 0) return std::nullopt;
  return number;
}

std::string to_json(const DownloadedLibrary& library) {
  auto manga = nlohmann::ordered_json::array();
  for (const auto& entry : library.manga) {
    nlohmann::ordered_json download;  // null
    if (entry.download)
      download = {{"pages", entry.download->pages},
                  {"finished", entry.download->finished},
                  {"resumable", !entry.download->finished && entry.download->request.has_value()}};
    manga.push_back({{"title", entry.title},
                     {"manga_id", entry.manga_id},
                     {"path", entry.path},
                     {"files", entry.files},
                     {"download", std::move(download)}});
  }
  return nlohmann::ordered_json{{"path", library.path}, {"manga", std::move(manga)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<fs::path> downloaded_manga_folder(const App& app) {
  auto downloads = app.resolve_directory(BaseDirectory::Download);
  if (!downloads) return downloads.take_error();
  return *downloads / config::kDownloadsFolderName;
}

Result<DownloadedLibrary> list_downloaded_manga(const App& app) {
  auto root = downloaded_manga_folder(app);
  if (!root) return root.take_error();
  if (!is_valid_utf8(root->native())) return fail("Downloads path is not valid UTF-8");

  struct Found {
    DownloadedManga manga;
    fs::file_time_type newest;
  };
  std::vector<Found> found;
  std::error_code error;
  fs::directory_iterator it(*root, error);
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
    return DownloadedLibrary{root->native(), {}};
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (!is_valid_utf8(name) || !is_plain(*it, fs::file_type::directory)) continue;
    auto pages = page_files_of(it->path());
    if (pages.empty()) continue;
    auto [title, manga_id] = split_folder_name(name);
    Found entry{{std::move(title), std::move(manga_id), it->path().native(), {}, read_download_record(app, name)},
                pages.front().written};
    for (auto& page : pages) {
      entry.newest = std::max(entry.newest, page.written);
      entry.manga.files.push_back(std::move(page.name));
    }
    found.push_back(std::move(entry));
  }
  if (error) return fail(system_error_text(error.value()));

  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(b.newest, a.manga.path) < std::tie(a.newest, b.manga.path);
  });
  DownloadedLibrary library{root->native(), {}};
  library.manga.reserve(found.size());
  for (auto& entry : found) library.manga.push_back(std::move(entry.manga));
  return library;
}

}  // namespace quarn::images
