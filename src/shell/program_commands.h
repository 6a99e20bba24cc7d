#pragma once
#include <vector>

#include "bridge/command_table.h"

namespace quarn {

// The rows of the program's own commands, which the window shell joins with its own in one table.
std::vector<bridge::Command> program_command_rows();

}  // namespace quarn
