#pragma once
// The shell's pure path operations for the page ("plugin:path|join", ...).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/call.h"
#include "common/app.h"
#include "common/result.h"

namespace quarn::bridge {

// The answer of a pure path command, or nothing when `name` is not one.
std::optional<Result<nlohmann::json>> run_path_command(const std::string& name, const Payload& args);

// "AppCache" or "Download" (the folders the program itself uses).
Result<BaseDirectory> parse_base_directory(const std::string& name);

}  // namespace quarn::bridge
