#include "images/cache_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/system_error.h"
#include "common/unique_fd.h"
#include "common/unique_handle.h"
#include "images/cache_layout.h"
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
  // Folders are opened relative to their parent's open descriptor, and entries read relative to
  // their folder's: no path is ever rebuilt. A parent stays open only while a sub-folder of it
  // still waits on the stack.
  struct Pending {
    std::shared_ptr<const UniqueFd> parent;  // null for the folder given
    std::string name;
  };
  if (stale == StaleTemporaries::Remove) sweep_stale_temporaries(folder);
  std::uint64_t total = 0;
  std::vector<Pending> pending;
  pending.push_back({nullptr, folder.native()});
  while (!pending.empty()) {
    const Pending next = std::move(pending.back());
    pending.pop_back();
    // Only the folder given may be reached through a link; a sub-folder swapped for a link is not entered.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (next.parent ? O_NOFOLLOW : 0);
    auto current = std::make_shared<const UniqueFd>(
        ::openat(next.parent ? next.parent->get() : AT_FDCWD, next.name.c_str(), flags));
    if (!*current) continue;
    // The listing takes a descriptor of its own, so that `current` outlives it for the sub-folders.
    UniqueFd listing_fd(::fcntl(current->get(), F_DUPFD_CLOEXEC, 0));
    if (!listing_fd) continue;
    const UniqueHandle<DIR, &::closedir> listing(::fdopendir(listing_fd.get()));
    if (!listing) continue;  // the descriptor is still ours, and closes with listing_fd
    (void)listing_fd.release();  // now the listing's
    while (const dirent* entry = ::readdir(listing.get())) {  // ends at the end, or at a read error
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (entry->d_type == DT_DIR) {
        pending.push_back({current, std::string(name)});
        continue;
      }
      struct stat info {};
      if (::fstatat(current->get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        pending.push_back({current, std::string(name)});
        continue;
      }
      total += static_cast<std::uint64_t>(info.st_size);
    }
  }
  return total;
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

}  // namespace quarn::images
