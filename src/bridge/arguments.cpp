/*
 * Gives commands keyed access to a call's arguments, with errors that name the key.
 */
#include "bridge/arguments.h"

namespace quarn::bridge {

const nlohmann::json& json_args(const Payload& args) {
  // Static, because the function returns a reference that has to outlive the call.
  static const nlohmann::json no_args = nlohmann::json::object();
  return std::holds_alternative<nlohmann::json>(args) ? std::get<nlohmann::json>(args) : no_args;
}

Result<std::string> string_arg(const nlohmann::json& args, const char* key) {
  // The object check comes first, so arrays and plain values also report a missing key.
  if (!args.is_object() || !args.contains(key)) return fail(std::string("missing required key ") + key);
  if (!args[key].is_string()) return fail(std::string("invalid type for key ") + key + ", expected a string");
  return args[key].get<std::string>();
}

}  // namespace quarn::bridge
