#include "images/cache_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/system_error.h"
#include "images/cache_layout.h"
#include "platform/process.h"

namespace quarn::images {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool exists_following_links(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Status create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(system_error_text(error.value()));
  return {};
}

}  // namespace

std::string to_json(const CacheInfo& info) {
  return nlohmann::ordered_json{{"path", info.path}, {"size_bytes", info.size_bytes}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::uint64_t calculate_dir_size(const std::filesystem::path& folder) {
  std::uint64_t total = 0;
  std::vector<std::filesystem::path> pending{folder};
  while (!pending.empty()) {
    const std::filesystem::path current = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<DIR, DirCloser> listing(::opendir(current.c_str()));
    if (!listing) continue;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing.get());
      if (!entry) break;  // the end, or a read error: what was read so far still counts
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      auto path = current / name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        pending.push_back(std::move(path));
      } else {
        total += static_cast<std::uint64_t>(info.st_size);
      }
    }
  }
  return total;
}

Result<CacheInfo> get_cache_info(const App& app) {
  auto folder = image_cache_dir(app);
  if (!folder) return folder.take_error();
  const std::uint64_t size = calculate_dir_size(*folder);
  auto path = local_asset(*folder);
  if (!path) return path.take_error();
  return CacheInfo{std::move(*path), size};
}

Status clear_cache(const App& app) {
  auto folder = image_cache_dir(app);
  if (!folder) return folder.take_error();
  if (!exists_following_links(*folder)) return {};
  std::error_code error;
  std::filesystem::remove_all(*folder, error);
  if (error) return fail(system_error_text(error.value()));
  return create_folder(*folder);
}

Status open_cache_folder(const App& app) {
  auto folder = image_cache_dir(app);
  if (!folder) return folder.take_error();
  if (!exists_following_links(*folder)) {
    if (auto created = create_folder(*folder); !created) return created;
  }
  return open_folder(*folder);
}

Status open_folder(const std::filesystem::path& folder) {
  auto exit = platform::run_program("xdg-open", folder.native());
  if (!exit) return exit.take_error();
  if (!exit->success()) return fail("Could not open the downloaded manga folder");
  return {};
}

}  // namespace quarn::images
