#pragma once
#include <vector>

#include "bridge/command_table.h"
#include "gtk/backend.h"

namespace quarn::gtk {

// The rows of the backend's own commands ("plugin:event|listen", "plugin:path|join",
// "plugin:window|inner_size", ...), all answered on the main thread.
std::vector<bridge::Command> backend_command_rows(Backend& backend);

// Every command a page may call, in one table: the program's rows and the backend's own.
bridge::CommandTable command_table(Backend& backend, std::vector<bridge::Command> program_rows);

}  // namespace quarn::gtk
