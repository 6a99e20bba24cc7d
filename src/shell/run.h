#pragma once
#include <string>
#include <vector>

#include "shell/window_shell.h"

namespace quarn {

// Assembles the application and runs it on the window shell given, with the process's arguments
// (the program's name first). Does not return while the application runs; start-up failures end
// the process with status 101. `--version` and `--help` are answered on standard output, any
// other option with a usage line on standard error; `run` then returns the exit status at once
// without starting anything. Arguments that are not UTF-8 text are left out.
int run(WindowShell window_shell, std::vector<std::string> arguments);

}  // namespace quarn
