/*
 * Prints the message and exits without running destructors or atexit handlers.
 */
#include "shell/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace quarn {

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace quarn
