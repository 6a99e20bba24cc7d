#pragma once
#include <vector>

#include "bridge/command_table.h"
#include "gtk/shell.h"

namespace quarn::gtk {

// The rows of the shell's own commands ("plugin:event|listen", "plugin:path|join",
// "plugin:window|inner_size", ...), all answered on the main thread.
std::vector<bridge::Command> shell_command_rows(Shell& shell);

// Every command a page may call, in one table: the program's rows and the shell's own.
bridge::CommandTable command_table(Shell& shell, std::vector<bridge::Command> program_rows);

}  // namespace quarn::gtk
