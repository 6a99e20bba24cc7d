#include "shell/context.h"

#include "common/embedded.h"
#include "config/build_settings.h"
#include "shell/program_commands.h"

namespace quarn {

Result<Context> build_context() {
  Context context;
  context.config = config::app_config();
  context.assets.push_back({"/index.html", embedded::index_html_brotli()});
  // The offline library, shown when the service cannot be reached.
  context.assets.push_back({"/offline.html", embedded::offline_html_brotli()});
  context.assets.push_back({"/offline.css", embedded::offline_css_brotli()});
  context.assets.push_back({"/offline.js", embedded::offline_js_brotli()});
  context.assets.push_back({"/reader_spreads.js", embedded::reader_spreads_js_brotli()});
  context.assets.push_back({"/reader_zoom.js", embedded::reader_zoom_js_brotli()});
  context.assets.push_back({"/library_finder.js", embedded::library_finder_js_brotli()});
  // Both pages' texts in the user's language, with locale.js, which the window shell serves.
  context.assets.push_back({"/i18n.js", embedded::i18n_js_brotli()});
  // Shown when the web engine keeps failing.
  context.assets.push_back({"/crashed.html", embedded::crashed_html_brotli()});
  context.assets.push_back({"/crashed.css", embedded::crashed_css_brotli()});
  context.assets.push_back({"/crashed.js", embedded::crashed_js_brotli()});
  context.version = config::SemVer{config::kVersionMajor, config::kVersionMinor, config::kVersionPatch, "", ""};
  context.default_icon_png = embedded::icon_png();
  auto access = access::build_access_tables(program_command_callers());
  if (!access) return access.take_error();
  context.access = std::move(*access);
  return context;
}

}  // namespace quarn
