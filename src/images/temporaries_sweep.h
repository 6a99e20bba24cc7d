#pragma once
// Removing the hidden temporaries of writes that a crash (or a kill) cut short.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace quarn::images {

// Removes, in each manga folder directly below `root` (the image cache's images folder, or
// Downloads/Quarn), the program's own temporaries last changed more than an hour ago that no
// writer holds locked. `root` and the manga folders are never entered through a link, and
// nothing else is touched: no other file, no deeper folder.
void sweep_stale_temporaries(const std::filesystem::path& root);

// For a walk that reads a manga folder itself (the image cache's size): the oldest time of a
// change that a temporary may have and still be kept, and the removal of one entry of the open
// manga folder `folder`, `listed` being its stat (not following a link). Answers whether it went:
// only the program's own temporaries, older than the cutoff, that no writer holds locked.
std::time_t stale_temporaries_cutoff();
bool remove_if_abandoned(int folder, const char* name, const struct stat& listed, std::time_t cutoff);

}  // namespace quarn::images
