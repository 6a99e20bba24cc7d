/*
 * Writes the bytes to a new file with a random name in the target's folder, then renames it over
 * the target. TemporaryFile owns the descriptor and the name once the file is open. Its calls must
 * run as write_all, close, rename_to, and its destructor unlinks the file unless the rename
 * succeeded.
 */
#include "images/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "common/system_error.h"

namespace quarn::images {

namespace {

std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::string suffix;
  // sizeof counts the closing zero byte, so 63 - 1 = 62 keeps the index on letters and digits.
  for (int i = 0; i < 8; ++i) suffix.push_back(kAlphabet[source() % (sizeof(kAlphabet) - 1)]);
  return suffix;
}

class TemporaryFile {
 public:
  TemporaryFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_kept) ::unlink(m_path.c_str());
  }

  // The system error number, or 0.
  int write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
      if (written < 0) {
        // A signal came before anything was written, so the same bytes are tried again.
        if (errno == EINTR) continue;
        return errno;
      }
      // write may take fewer bytes than asked: 4 of 10 leaves 6 for the next round.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
  }
  int close() {
    // The member becomes -1 first, so the destructor never closes the number again, even when this
    // close fails.
    const int status = ::close(std::exchange(m_fd, -1));
    return status == 0 ? 0 : errno;
  }
  int rename_to(const std::filesystem::path& target) {
    if (::rename(m_path.c_str(), target.c_str()) != 0) return errno;
    m_kept = true;
    return 0;
  }

 private:
  std::filesystem::path m_path;
  int m_fd;
  bool m_kept = false;
};

}  // namespace

Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
  const std::string hidden_prefix = "." + target.filename().native() + ".";
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path temporary = target.parent_path() / (hidden_prefix + random_suffix());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // O_EXCL refuses a name already in use; another suffix is tried up to 100 times, then the
      // error is returned.
      if (errno == EEXIST && attempt < 100) continue;
      return fail(system_error_text(errno));
    }
    TemporaryFile file(std::move(temporary), fd);
    int error = file.write_all(bytes);
    // Closed before the rename, because close can still report a failed write and the target must
    // then stay as it was.
    if (error == 0) error = file.close();
    if (error == 0) error = file.rename_to(target);
    if (error != 0) return fail(system_error_text(error));
    return {};
  }
}

}  // namespace quarn::images
