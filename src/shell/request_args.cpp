/*
 * Looks up the one argument a command takes in an IPC payload and words the failures, so a bytes
 * payload and a missing key give different texts behind the same prefix.
 */
#include "shell/request_args.h"

namespace quarn {

namespace {

constexpr std::string_view kKey = "request";

}  // namespace

std::string invalid_request(std::string_view command) {
  return "invalid args `" + std::string(kKey) + "` for command `" + std::string(command) + "`: ";
}

Result<const nlohmann::json*> request_value(const bridge::Payload& args, std::string_view command) {
  const std::string prefix = invalid_request(command);
  const auto* json = std::get_if<nlohmann::json>(&args);
  if (json == nullptr)
    return fail(prefix + "command " + std::string(command) + " expected a value for key " + std::string(kKey) +
                " but the IPC call used a bytes payload");
  // Arguments that are not an object hold no keys at all.
  const auto found = json->is_object() ? json->find(std::string(kKey)) : json->end();
  if (found == json->end())
    return fail(prefix + "command " + std::string(command) + " missing required key " + std::string(kKey));
  // Points into `args`, so the payload must outlive the use of the result. A JSON null under the
  // key counts as present.
  return &*found;
}

}  // namespace quarn
