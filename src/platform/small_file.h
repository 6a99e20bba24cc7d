#pragma once
// Small files the program keeps for itself in its state folder (download records, the window's
// size), read so that nothing put in their place can hold the program up or feed it much.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quarn::platform {

// The file's text, if it is a regular file of at most `longest` bytes. Opened without following a
// link and without waiting (a FIFO put in its place never holds the caller up), and judged by what
// was opened, so that nothing swapped in between is read. Anything else is no file.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t longest);

}  // namespace quarn::platform
