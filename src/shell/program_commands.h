#pragma once
#include "bridge/call.h"
#include "bridge/command_table.h"

namespace quarn {

// The program's commands.
const bridge::CommandTable& program_commands();

// The command handler: takes a call whose name is one of the program's commands and answers it,
// at once or from a task; declines any other name.
bool handle_command(bridge::CommandCall& call);

}  // namespace quarn
