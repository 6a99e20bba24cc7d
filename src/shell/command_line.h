#pragma once
// The few arguments the program answers by itself, without opening a window or a display, and
// those it refuses.
#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct CommandLineAnswer {
  std::string text;
  int status = 0;  // 0: the text goes to standard output; otherwise to standard error
};

// The answer to `--version` or `--help` (whichever comes first); for any other option, a usage
// line and status 2. Nothing when the arguments are for the running program (links it should
// open). `arguments` starts with the program's own name.
std::optional<CommandLineAnswer> answer_without_starting(const std::vector<std::string>& arguments);

// The arguments without those that are not UTF-8 text: no link is made of such bytes, and the
// desktop's hand-over of links carries text only.
std::vector<std::string> text_arguments(std::vector<std::string> arguments);

}  // namespace quarn
