/*
 * Walks the root and the folders directly in it, and unlinks temporaries left behind by writes
 * that never finished. Entries are reached through the descriptor of the open folder that lists
 * them, so a folder renamed during the walk does not lead it elsewhere. remove_if_abandoned makes
 * the final decision for each file. Whatever cannot be opened, examined or locked is skipped
 * without an error.
 */
#include "images/temporaries_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string_view>

#include "common/unique_fd.h"
#include "images/atomic_file.h"

namespace quarn::images {

namespace {

constexpr std::chrono::hours kStaleAfter{1};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Listing = std::unique_ptr<DIR, DirCloser>;

// A folder opened below `parent` (or the given path), never through a link.
Listing open_folder(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  Listing listing(::fdopendir(fd));
  // On success the stream owns the descriptor and closedir closes it; only after a failure must it
  // be closed here.
  if (!listing) ::close(fd);
  return listing;
}

void sweep_manga_folder(int root, const char* name, std::time_t cutoff) {
  const Listing folder = open_folder(root, name);
  if (!folder) return;
  // Borrowed from the stream, so it must not be closed separately.
  const int fd = ::dirfd(folder.get());
  while (const dirent* entry = ::readdir(folder.get())) {
    struct stat listed {};
    if (is_atomic_temporary_name(entry->d_name) && ::fstatat(fd, entry->d_name, &listed, AT_SYMLINK_NOFOLLOW) == 0)
      (void)remove_if_abandoned(fd, entry->d_name, listed, cutoff);
  }
}

}  // namespace

std::time_t stale_temporaries_cutoff() {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - kStaleAfter);
}

// Removed only while this process holds its lock: a writer holds it from the file's creation
// until its rename, so a file still being written is skipped whatever its time says.
bool remove_if_abandoned(int folder, const char* name, const struct stat& listed, std::time_t cutoff) {
  // The cutoff itself is kept: with a cutoff of 11:00:00, a file changed at 11:00:00 stays and one
  // from 10:59:59 may go.
  if (!is_atomic_temporary_name(name) || !S_ISREG(listed.st_mode) || listed.st_mtime >= cutoff) return false;
  // O_NONBLOCK keeps the open from hanging if the name has become a FIFO since it was listed.
  const UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  struct stat opened {};
  // The order matters: the lock is taken without waiting, then the inode and device show whether
  // the opened file is still the listed one, and only then is the name unlinked. A file put under
  // that name in between fails the comparison and stays.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &opened) == 0 &&
         opened.st_ino == listed.st_ino && opened.st_dev == listed.st_dev && ::unlinkat(folder, name, 0) == 0;
}

void sweep_stale_temporaries(const std::filesystem::path& root) {
  const auto cutoff = stale_temporaries_cutoff();
  const Listing folders = open_folder(AT_FDCWD, root.c_str());
  if (!folders) return;
  const int fd = ::dirfd(folders.get());
  while (const dirent* entry = ::readdir(folders.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || entry->d_type == DT_LNK) continue;
    // Some file systems report no entry type; open_folder then settles it, since O_DIRECTORY fails
    // on anything but a folder.
    if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) sweep_manga_folder(fd, entry->d_name, cutoff);
  }
}

}  // namespace quarn::images
