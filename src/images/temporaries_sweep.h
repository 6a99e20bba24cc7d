#pragma once
// Removing the hidden temporaries of writes that a crash (or a kill) cut short.
#include <filesystem>

namespace quarn::images {

// Removes, in each manga folder directly below `root` (the image cache's images folder, or
// Downloads/Quarn), the program's own temporaries last changed more than an hour ago that no
// writer holds locked. `root` and the manga folders are never entered through a link, and
// nothing else is touched: no other file, no deeper folder.
void sweep_stale_temporaries(const std::filesystem::path& root);

}  // namespace quarn::images
