#pragma once
// The desktop's trash as its shared layout has it: the item under "files", and beside it under
// "info" a "<name>.trashinfo" that keeps where it came from, so that a file manager can restore it.
#include <cstddef>
#include <filesystem>

#include "common/result.h"

namespace quarn::platform {

// The longest name the usual way can trash: its ".trashinfo" companion needs 10 bytes more of the
// 255 a name may have.
inline constexpr std::size_t kLongestTrashableName = 245;

// Moves `item` into `trash` (the home trash, on the same file system) under a shortened name of its
// own; the companion's Path keeps `item`'s own, so the item is restored under its full name.
Status trash_under_short_name(const std::filesystem::path& item, const std::filesystem::path& trash);

}  // namespace quarn::platform
