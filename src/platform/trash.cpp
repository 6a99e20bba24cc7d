/*
 * Moves an item into the trash under a name short enough for its companion, claiming that name
 * before the move. The loop tries one name after another: it creates the companion exclusively,
 * writes and closes it, then renames the item. A name taken in either folder leads to the next
 * number; any other failure ends the loop, and a companion already made is unlinked first.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "common/system_error.h"
#include "common/unique_fd.h"

namespace quarn::platform {

namespace fs = std::filesystem;

namespace {

// Room left after the shortened name for a number that tells it from another of the same start.
constexpr std::size_t kShortenedName = kLongestTrashableName - 8;
constexpr int kMostAttempts = 1000;

// The first bytes of `name`, never cutting a UTF-8 sequence in two.
std::string shortened(const std::string& name) {
  if (name.size() <= kShortenedName) return name;
  // Byte 237 is the first one dropped; while it continues a sequence, the cut steps back to the
  // lead byte. A three-byte character at 236 to 238 leaves 236 bytes.
  std::size_t cut = kShortenedName;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) --cut;
  return name.substr(0, cut);
}

// As the layout wants the Path: every byte but unreserved ones and "/" percent-encoded.
std::string escaped_path(const std::string& path) {
  static constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Unsigned, so that the shift below gives an index from 0 to 15: "é" (C3 A9) becomes "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4U];
      out += kHex[byte & 0x0FU];
    }
  }
  return out;
}

std::string info_text(const fs::path& item) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::array<char, 32> date{};
  if (::localtime_r(&now, &local) == nullptr || std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%S", &local) == 0)
    date[0] = '\0';
  return "[Trash Info]\nPath=" + escaped_path(item.native()) + "\nDeletionDate=" + date.data() + "\n";
}

Status write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    // Interrupted before anything was written: the same bytes are tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail(system_error_text(errno));
    written += static_cast<std::size_t>(count);
  }
  return {};
}

}  // namespace

Status trash_under_short_name(const fs::path& item, const fs::path& trash) {
  const fs::path files = trash / "files";
  const fs::path info = trash / "info";
  // The trash folder comes first, as the other two are made inside it.
  for (const fs::path& folder : {trash, files, info})
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error_text(errno));
  const std::string start = shortened(item.filename().native());
  std::error_code error;
  const fs::path original = fs::absolute(item, error);
  if (error) return fail(system_error_text(error.value()));
  const std::string text = info_text(original);
  for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
    const std::string name = attempt == 1 ? start : start + " " + std::to_string(attempt);
    // The companion is made first and exclusively: it claims the name in the trash.
    const fs::path companion = info / (name + ".trashinfo");
    UniqueFd fd(::open(companion.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return fail(system_error_text(errno));
    Status written = write_all(fd.get(), text);
    // Closed before the move, since a write error may be reported only by close.
    if (written && fd.close() != 0) written = fail(system_error_text(errno));
    // Fails with EEXIST rather than replace a file that has this name but no companion.
    if (written && ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, (files / name).c_str(), RENAME_NOREPLACE) == 0)
      return {};
    // Kept now, as unlink may change errno.
    const int moved = errno;
    ::unlink(companion.c_str());
    if (!written) return written;
    if (moved != EEXIST) return fail(system_error_text(moved));
  }
  // All 1000 names were taken.
  return fail(system_error_text(EEXIST));
}

}  // namespace quarn::platform
