#pragma once
// The shell's path commands for the page ("plugin:path|join", ...): rows of its command table.
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "common/app.h"
#include "common/result.h"

namespace quarn::bridge {

std::vector<Command> path_commands();

// "AppCache" or "Download" (the folders the program itself uses).
Result<BaseDirectory> parse_base_directory(const std::string& name);

}  // namespace quarn::bridge
