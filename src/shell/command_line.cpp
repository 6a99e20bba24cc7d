#include "shell/command_line.h"

#include "config/build_settings.h"

namespace quarn {

std::optional<std::string> answer_without_starting(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--version") return std::string("Quarn Desktop ") + config::kVersion + "\n";
    if (argument == "--help" || argument == "-h")
      return "Quarn Desktop: a desktop manga reader for the Quarn service, with a library of the manga saved for "
             "reading offline.\n"
             "Usage: quarn-desktop [quarn://auth?ticket=…]  (the link finishes a sign-in begun in the browser)\n";
  }
  return std::nullopt;
}

}  // namespace quarn
