#pragma once
#include <string>
#include <vector>

#include "shell/window_shell.h"

namespace quarn {

// Assembles the application and runs it on the window shell given, with the process's arguments
// (the program's name first). Does not return while the application runs; start-up failures end
// the process with status 101. `--version` and `--help` are answered on standard output, and
// `run` returns at once without starting anything.
void run(WindowShell window_shell, std::vector<std::string> arguments);

}  // namespace quarn
