#pragma once
#include "gtk/backend.h"

namespace quarn::gtk {

// The web context every web view of the shell shares, set up at its first use.
WebKitWebContext* shared_web_context(Backend& backend);

// Creates a configured window with its web view and starts loading its page.
void create_web_window(Backend& backend, const config::WindowConfig& config);

}  // namespace quarn::gtk
