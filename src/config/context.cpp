/*
 * Gathers configuration, embedded files, version, icon and access rules into one Context; the
 * assets and the icon are views of the embedded bytes, not copies.
 */
#include "config/context.h"

#include "config/build_settings.h"
#include "config/embedded.h"

namespace quarn::config {

Result<Context> build_context() {
  Context context;
  context.config = app_config();
  // find_embedded_asset compares keys exactly, so each needs its leading slash.
  context.assets.push_back({"/index.html", embedded::index_html_brotli()});
  // The offline library, shown when the service cannot be reached.
  context.assets.push_back({"/offline.html", embedded::offline_html_brotli()});
  context.assets.push_back({"/offline.css", embedded::offline_css_brotli()});
  context.assets.push_back({"/offline.js", embedded::offline_js_brotli()});
  context.version = SemVer{kVersionMajor, kVersionMinor, kVersionPatch, "", ""};
  context.default_icon_png = embedded::icon_png();
  auto access = build_access_tables();
  // Resolving the access rules is the one step whose failure is passed on.
  if (!access) return access.take_error();
  context.access = std::move(*access);
  return context;
}

}  // namespace quarn::config
