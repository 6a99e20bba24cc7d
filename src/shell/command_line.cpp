#include "shell/command_line.h"

#include <algorithm>

#include "common/utf8.h"
#include "config/build_settings.h"

namespace quarn {

namespace {

constexpr const char* kUsage = "Usage: quarn-desktop [--version | --help | quarn://auth?ticket=…]\n";

}  // namespace

std::optional<CommandLineAnswer> answer_without_starting(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--version") return CommandLineAnswer{std::string("Quarn Desktop ") + config::kVersion + "\n"};
    if (argument == "--help" || argument == "-h")
      return CommandLineAnswer{
          "Quarn Desktop: a desktop manga reader for the Quarn service, with a library of the manga saved for "
          "reading offline.\n"
          "Usage: quarn-desktop [quarn://auth?ticket=…]  (the link finishes a sign-in begun in the browser)\n"};
  }
  // Every other option is refused, the toolkit's own among them: none of them has a use here, and
  // some would leave a process running without a window.
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i].starts_with("-"))
      return CommandLineAnswer{"quarn-desktop: unknown option " + repair_utf8(arguments[i]) + "\n" + kUsage, 2};
  return std::nullopt;
}

std::vector<std::string> text_arguments(std::vector<std::string> arguments) {
  if (arguments.empty()) return arguments;
  arguments.erase(std::remove_if(arguments.begin() + 1, arguments.end(),
                                 [](const std::string& argument) { return !is_valid_utf8(argument); }),
                  arguments.end());
  return arguments;
}

}  // namespace quarn
