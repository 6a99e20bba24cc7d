#pragma once
// The few arguments the program answers by itself, without opening a window or a display.
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The text to print for `--version` or `--help` (whichever comes first), or nothing when the
// arguments are for the running program (links it should open). `arguments` starts with the
// program's own name.
std::optional<std::string> answer_without_starting(const std::vector<std::string>& arguments);

}  // namespace quarn
