#include "images/atomic_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "common/system_error.h"

namespace quarn::images {

namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLength = 8;
// No file of anyone else's is named like this.
constexpr std::string_view kTemporaryPrefix = ".quarn-partial-";

std::string random_suffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix.push_back(kAlphabet[generator() % kAlphabet.size()]);
  return suffix;
}

// Unnamed files are used where they can be named in every kernel that has them: through the
// process's own view of its descriptors.
bool unnamed_files_usable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// Gives the unnamed file `fd` the name `target`: 0 or the system's error. Kernels since 6.10 link
// the descriptor itself for its own opener; older ones only for privileged processes, and there
// its name under /proc serves (a path walk that made saving a cached page a tenth slower).
int link_unnamed(int fd, const std::filesystem::path& target) {
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor && ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (by_descriptor && errno != ENOENT && errno != EPERM) return errno;
  const std::string named = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, named.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  by_descriptor = false;
  return 0;
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  return target.parent_path() / (std::string(kTemporaryPrefix) + random_suffix() + "-" + target.filename().native());
}

Status system_failure(int error_number) { return fail(system_error_text(error_number)); }

// The kernel's copy of the rest of `source` into `target`; for file systems or kernels that cannot
// copy between these two files, the older in-kernel transfer. Errors are the system's own.
int kernel_copy(int source, int target) {
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  bool copied_any = false;
  for (;;) {
    const ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, kChunk, 0);
    if (copied > 0) {
      copied_any = true;
      continue;
    }
    if (copied == 0) return 0;
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    if (!unsupported || copied_any) return errno;
    break;
  }
  for (;;) {
    const ssize_t sent = ::sendfile(target, source, nullptr, kChunk);
    if (sent > 0) continue;
    if (sent == 0) return 0;
    if (errno == EINTR) continue;
    return errno;
  }
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path temporary, std::filesystem::path target, UniqueFd fd)
    : m_temporary(std::move(temporary)), m_target(std::move(target)), m_fd(std::move(fd)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_temporary(std::move(other.m_temporary)), m_target(std::move(other.m_target)), m_fd(std::move(other.m_fd)) {
  other.m_temporary.clear();
}

// A failed close only matters before the rename, where commit() checks it.
AtomicFile::~AtomicFile() {
  // Removed while still locked, so that no sweep can take it for a stale one meanwhile; the
  // descriptor closes after.
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& target) {
  if (unnamed_files_usable()) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd) return AtomicFile({}, target, std::move(fd));
    // File systems without unnamed files (and kernels without them, which take the flag for a
    // folder's) get a named temporary; any other failure would meet that one too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(system_error_text(errno));
  }
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path temporary = temporary_beside(target);
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) {
      // Held from before the first byte: a sweep only removes temporaries no writer holds.
      if (::flock(fd.get(), LOCK_EX) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error));
      }
      return AtomicFile(std::move(temporary), target, std::move(fd));
    }
    if (errno != EEXIST || attempt == 100) return fail(system_error_text(errno));
  }
}

Status AtomicFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status AtomicFile::copy_from(int source_fd) {
  if (::ioctl(m_fd.get(), FICLONE, source_fd) == 0) return {};
  if (const int error = kernel_copy(source_fd, m_fd.get()); error != 0) return system_failure(error);
  return {};
}

Status AtomicFile::commit() {
  // The lock lives as long as any descriptor of the file: a copy keeps it through the rename, while
  // closing the writer's own still reports a failed write-back before the file has a name.
  const UniqueFd held(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!held) return system_failure(errno);
  if (m_fd.close() != 0) return system_failure(errno);
  if (m_temporary.empty()) {
    const int linked = link_unnamed(held.get(), m_target);
    if (linked == 0) return {};
    if (linked != EEXIST) return system_failure(linked);
    // Another file has the name, and a link cannot replace it: the file gets a hidden name of its
    // own, locked before it appears so that no sweep takes it, and that is renamed over the other.
    if (::flock(held.get(), LOCK_EX) != 0) return system_failure(errno);
    for (int attempt = 0;; ++attempt) {
      std::filesystem::path temporary = temporary_beside(m_target);
      const int error = link_unnamed(held.get(), temporary);
      if (error == 0) {
        m_temporary = std::move(temporary);
        break;
      }
      if (error != EEXIST || attempt == 100) return system_failure(error);
    }
  }
  if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) return system_failure(errno);
  m_temporary.clear();
  return {};
}

Status copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target) {
  const UniqueFd source_fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source_fd) return system_failure(errno);
  auto file = AtomicFile::create(target);
  if (!file) return file.take_error();
  if (auto copied = file->copy_from(source_fd.get()); !copied) return copied;
  return file->commit();
}

bool is_atomic_temporary_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  if (name.size() < kSuffixLength + 2 || name[kSuffixLength] != '-') return false;
  return name.substr(0, kSuffixLength).find_first_not_of(kAlphabet) == std::string_view::npos;
}

}  // namespace quarn::images
