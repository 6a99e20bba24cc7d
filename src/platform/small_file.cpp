/*
 * Reads a whole file into a string under a size bound that is checked twice: on the opened
 * descriptor before memory is taken, and again on the bytes that really arrived.
 */
#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.h"

namespace quarn::platform {

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t longest) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_size > static_cast<off_t>(longest))
    return std::nullopt;
  // The one spare byte reveals growth: with a limit of 10, an eleventh byte read makes the length
  // 11 and the file is refused.
  std::string text(longest + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  // A file that grew while it was read is no such file either.
  if (length > longest) return std::nullopt;
  text.resize(length);
  return text;
}

}  // namespace quarn::platform
