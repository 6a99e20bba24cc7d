#include "images/downloaded_manga.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <tuple>

#include <nlohmann/json.hpp>

#include "common/system_error.h"
#include "common/utf8.h"
#include "common/unique_fd.h"
#include "config/app_config.h"
#include "images/folder_entries.h"
#include "images/page_commands.h"

namespace quarn::images {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMinimumDigits = 3;
constexpr std::size_t kMaximumDigits = 10;  // 4294967295

struct PageFile {
  std::uint32_t number = 0;
  std::string name;
};

// The time a file of `folder` was last written, in nanoseconds; none when it cannot be read.
std::optional<std::int64_t> written_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  constexpr std::int64_t kNanoseconds = 1'000'000'000;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec;
}

// Links are left out: the offline page may only read what really lies inside Downloads/Quarn. The
// listing's type tells, where the file system keeps one.
bool is_regular_file(int folder, std::string_view name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_REG;
  struct stat info {};
  return ::fstatat(folder, name.data(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// One file per page number, in page order, from the listing of the open folder. When a later
// download left another extension beside an earlier one, the file written last is the page (the
// first name of those written at once, so that the answer never flips): only those are stat-ed.
std::vector<PageFile> page_files_in(int folder, FolderEntries& entries) {
  std::vector<PageFile> listed;
  if (entries.read(folder, [&](std::string_view name, unsigned char type) {
        const auto number = page_number_of(name);
        if (number && is_regular_file(folder, name, type)) listed.push_back({*number, std::string(name)});
      }) != 0)
    return {};
  std::sort(listed.begin(), listed.end(),
            [](const PageFile& a, const PageFile& b) { return std::tie(a.number, a.name) < std::tie(b.number, b.name); });
  std::vector<PageFile> pages;
  pages.reserve(listed.size());
  for (auto first = listed.begin(); first != listed.end();) {
    auto last = std::find_if(first, listed.end(), [&](const PageFile& file) { return file.number != first->number; });
    if (last - first == 1) {
      pages.push_back(std::move(*first));
    } else {
      std::optional<std::int64_t> newest;
      auto chosen = last;
      for (auto file = first; file != last; ++file)
        if (const auto written = written_at(folder, file->name); written && (!newest || *written > *newest)) {
          newest = written;
          chosen = file;
        }
      if (chosen != last) pages.push_back(std::move(*chosen));
    }
    first = last;
  }
  return pages;
}

// A folder right inside the open folder `parent`, never through a link; an invalid descriptor when
// it is none (a link, a file) or cannot be opened.
UniqueFd open_folder_in(int parent, const char* name) {
  return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

// The identifier holds no "-" in practice, the title may.
std::pair<std::string, std::string> split_folder_name(const std::string& name) {
  const auto dash = name.rfind('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == name.size()) return {name, ""};
  return {name.substr(0, dash), name.substr(dash + 1)};
}

std::vector<std::string> saved_page_files(const fs::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return {};
  FolderEntries entries;
  std::vector<std::string> names;
  for (auto& page : page_files_in(fd.get(), entries)) names.push_back(std::move(page.name));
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
                     {"pages", entry.pages},
                     {"cover", entry.cover},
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
  const UniqueFd root_fd(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd && (errno == ENOENT || errno == ENOTDIR)) return DownloadedLibrary{root->native(), {}};
  if (!root_fd) return fail(system_error_text(errno));

  std::vector<std::string> names;
  FolderEntries entries;
  if (const int error = entries.read(root_fd.get(), [&](std::string_view name, unsigned char type) {
        if ((type == DT_DIR || type == DT_UNKNOWN) && is_valid_utf8(name)) names.emplace_back(name);
      });
      error != 0)
    return fail(system_error_text(error));

  struct Found {
    DownloadedManga manga;
    std::int64_t saved = 0;  // when its last page was written
  };
  std::vector<Found> found;
  found.reserve(names.size());
  const DownloadRecordReader records(app);
  for (auto& name : names) {
    const UniqueFd folder = open_folder_in(root_fd.get(), name.c_str());
    if (!folder) continue;
    auto pages = page_files_in(folder.get(), entries);
    if (pages.empty()) continue;
    const std::int64_t saved = written_at(folder.get(), pages.back().name).value_or(0);
    auto [title, manga_id] = split_folder_name(name);
    found.push_back({{std::move(title), std::move(manga_id), (*root / name).native(),
                      static_cast<std::uint32_t>(pages.size()), std::move(pages.front().name),
                      records.read(name)},
                     saved});
  }

  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(b.saved, a.manga.path) < std::tie(a.saved, b.manga.path);
  });
  DownloadedLibrary library{root->native(), {}};
  library.manga.reserve(found.size());
  for (auto& entry : found) library.manga.push_back(std::move(entry.manga));
  return library;
}

}  // namespace quarn::images
