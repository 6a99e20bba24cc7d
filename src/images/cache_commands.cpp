#include "images/cache_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/system_error.h"
#include "common/unique_fd.h"
#include "common/unique_handle.h"
#include "images/cache_layout.h"
#include "images/folder_entries.h"
#include "images/temporaries_sweep.h"
#include "platform/process.h"

namespace quarn::images {

namespace {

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

std::uint64_t scan_cache_tree(const std::filesystem::path& folder, StaleTemporaries stale) {
  // Folders are opened relative to their parent's open descriptor, and entries read and stat-ed
  // relative to their folder's: no path is ever rebuilt. A parent stays open only while a
  // sub-folder of it still waits on the stack. Stale temporaries go on the way, in the folders
  // right below the one given (as sweep_stale_temporaries removes them), which is then not
  // entered through a link either.
  struct Pending {
    std::shared_ptr<const UniqueFd> parent;  // null for the folder given
    std::string name;
    int depth = 0;
  };
  UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  bool sweep = stale == StaleTemporaries::Remove;
  if (!top && (errno == ENOTDIR || errno == ELOOP)) {
    // Only the folder given may be reached through a link.
    top = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    sweep = false;
  }
  if (!top) return 0;
  const std::time_t cutoff = stale_temporaries_cutoff();
  FolderEntries entries;
  std::uint64_t total = 0;
  std::vector<Pending> pending;
  std::shared_ptr<const UniqueFd> current = std::make_shared<const UniqueFd>(std::move(top));
  int depth = 0;
  for (;;) {
    const int fd = current->get();
    const bool sweep_here = sweep && depth == 1;
    (void)entries.read(fd, [&](std::string_view name, unsigned char type) {
      if (type == DT_DIR) {
        pending.push_back({current, std::string(name), depth + 1});
        return;
      }
      struct stat info {};
      if (::fstatat(fd, name.data(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
      if (S_ISDIR(info.st_mode)) {
        pending.push_back({current, std::string(name), depth + 1});
        return;
      }
      if (sweep_here && remove_if_abandoned(fd, name.data(), info, cutoff)) return;
      total += static_cast<std::uint64_t>(info.st_size);
    });
    // The next folder; a sub-folder swapped for a link is not entered.
    current.reset();
    while (!current && !pending.empty()) {
      const Pending next = std::move(pending.back());
      pending.pop_back();
      UniqueFd opened(::openat(next.parent->get(), next.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!opened) continue;
      current = std::make_shared<const UniqueFd>(std::move(opened));
      depth = next.depth;
    }
    if (!current) return total;
  }
}

Result<CacheInfo> get_cache_info(const App& app) {
  auto folder = image_cache_dir(app);
  if (!folder) return folder.take_error();
  const std::uint64_t size = scan_cache_tree(*folder, StaleTemporaries::Remove);
  auto path = local_asset(*folder);
  if (!path) return path.take_error();
  return CacheInfo{std::move(*path), size};
}

Status clear_cache(const App& app) {
  auto folder = image_cache_dir(app);
  if (!folder) return folder.take_error();
  if (!exists_following_links(*folder)) return {};
  // Everything goes, temporaries left by a crash included; a write under way then fails as the
  // folder it writes into is gone.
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

Status show_folder(const std::filesystem::path& folder) { return platform::start_program("xdg-open", folder.native()); }

}  // namespace quarn::images
