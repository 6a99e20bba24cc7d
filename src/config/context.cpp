#include "config/context.h"

#include "config/build_settings.h"
#include "config/embedded.h"

namespace quarn::config {

Result<Context> build_context() {
  Context context;
  context.config = app_config();
  context.assets.push_back({"/index.html", embedded::index_html_brotli()});
  context.version = SemVer{kVersionMajor, kVersionMinor, kVersionPatch, "", ""};
  context.default_icon_png = embedded::icon_png();
  auto access = build_access_tables();
  if (!access) return access.take_error();
  context.access = std::move(*access);
  return context;
}

}  // namespace quarn::config
