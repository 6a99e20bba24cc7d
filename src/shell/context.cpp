#include "shell/context.h"

#include "common/embedded.h"
#include "config/build_settings.h"
#include "shell/program_commands.h"

namespace quarn {

Result<Context> build_context() {
  Context context;
  context.config = config::app_config();
  // The program's own pages: the placeholder, the offline library and the crash page, with their
  // styles and scripts.
  for (const auto& file : embedded::dist_files_brotli())
    context.assets.push_back({"/" + std::string(file.path), file.bytes});
  context.version = config::SemVer{config::kVersionMajor, config::kVersionMinor, config::kVersionPatch, "", ""};
  context.default_icon_png = embedded::icon_png();
  auto access = access::build_access_tables(program_command_callers());
  if (!access) return access.take_error();
  context.access = std::move(*access);
  return context;
}

}  // namespace quarn
