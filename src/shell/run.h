#pragma once
#include "shell/window_shell.h"

namespace quarn {

// Assembles the application and runs it on the window shell given. Does not return while the
// application runs; start-up failures end the process with status 101.
void run(WindowShell window_shell);

}  // namespace quarn
