#pragma once
// Reading a call's JSON arguments.
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/call.h"
#include "common/result.h"

namespace quarn::bridge {

// The call's JSON arguments; a byte payload holds no keys, like an empty object.
const nlohmann::json& json_args(const Payload& args);

// The string under `key`: "missing required key {key}", or "invalid type for key {key}, expected a
// string".
Result<std::string> string_arg(const nlohmann::json& args, const char* key);

}  // namespace quarn::bridge
