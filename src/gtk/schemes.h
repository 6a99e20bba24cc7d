#pragma once
#include <webkit2/webkit2.h>

#include "gtk/backend.h"

namespace quarn::gtk {

inline constexpr const char* kAssetScheme = "asset";

// Registers "app" (the embedded front end) and "asset" (files under the app cache folder, and
// for the program's own pages those under Downloads/Quarn) on the web context shared by every
// web view.
void register_schemes(WebKitWebContext* context, Backend& backend);

}  // namespace quarn::gtk
