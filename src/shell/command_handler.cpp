#include "shell/command_handler.h"

#include <string_view>

#include "shell/app_version.h"

namespace quarn {

bool handle_command(platform::CommandCall& call) {
  const std::string_view name = call.name;
  if (name == "app_version") {
    call.reply.resolve_json(nlohmann::json(app_version(*call.app)).dump());
    return true;
  }
  return false;
}

}  // namespace quarn
