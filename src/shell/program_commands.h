#pragma once
#include <vector>

#include "bridge/command_table.h"

namespace quarn {

// The rows of the program's own commands, which the window backend joins with its own in one table.
// The access rules grant each the callers its row names.
std::vector<bridge::Command> program_command_rows();

// Who may call each of the program's commands, as their rows say.
std::vector<access::CommandCallers> program_command_callers();

}  // namespace quarn
