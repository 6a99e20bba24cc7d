#pragma once
// Files that appear under their final names only whole: the one writer of the image cache and of
// the saved manga pages.
#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace quarn::images {

// A file that nobody sees until it is whole. Where the file system has unnamed files (O_TMPFILE)
// it has no name while it is written, and commit() links it in under the target's name; a write
// cut short, even by a crash, leaves nothing behind. Elsewhere it is written to a hidden temporary
// beside its target (".quarn-partial-<8 random characters>-<name>"), locked (flock) until it is
// renamed or removed so that no sweep takes it from under its writer, and commit() renames it over
// the target; one that is never committed is removed when the object goes. Either way readers only
// ever see the old content or the whole new one, and the permission bits are 0666 less the
// file-creation mask. Failures answer the system error's text.
class AtomicFile {
 public:
  static Result<AtomicFile> create(const std::filesystem::path& target);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) = delete;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  Status write(std::string_view bytes);
  // Appends the rest of the open file `source_fd` without passing it through this process: a shared
  // copy of its extents where the file system offers one, else the kernel's own copy.
  Status copy_from(int source_fd);
  Status commit();

 private:
  AtomicFile(std::filesystem::path temporary, std::filesystem::path target, UniqueFd fd);
  std::filesystem::path m_temporary;
  std::filesystem::path m_target;
  UniqueFd m_fd;
};

// Copies `source` to `target` through an AtomicFile.
Status copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

// Whether a file name has the form of an AtomicFile temporary: the program's own prefix, 8 letters
// or digits, a dash and the target's name.
bool is_atomic_temporary_name(std::string_view name);

}  // namespace quarn::images
