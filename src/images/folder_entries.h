#pragma once
// A folder's entries read straight from the kernel, many to a call, each with the type the file
// system keeps beside its name: what a name and its type tell needs no stat, and a tree of
// thousands of folders is read without a listing object or a path built per folder.
#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quarn::images {

class FolderEntries {
 public:
  // Passes each entry of the open folder `fd` ("." and ".." left out) to `visit(name, type)`, where
  // `type` is a DT_* value (DT_UNKNOWN where the file system keeps none) and `name.data()` ends in
  // a NUL, so that it can go to the *at calls. Reads from the descriptor's position: give a folder
  // just opened. Answers 0 at the end, or the error number of a read that failed.
  template <class Visit>
  int read(int fd, Visit&& visit) {
    for (;;) {
      const ssize_t got = ::getdents64(fd, m_buffer.data(), m_buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno;
      if (got == 0) return 0;
      for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.data() + at);
        at += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(name, entry->d_type);
      }
    }
  }

 private:
  // Large enough for a manga folder of a thousand pages in one call.
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
  // The allocator's alignment suits dirent64.
  std::vector<char> m_buffer = std::vector<char>(kBufferSize);
};

}  // namespace quarn::images
