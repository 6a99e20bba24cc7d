#pragma once
#include "gtk/shell.h"

namespace quarn::gtk {

// The web context every web view of the shell shares, set up at its first use.
WebKitWebContext* shared_web_context(Shell& shell);

// Creates a configured window with its web view and starts loading its page.
void create_web_window(Shell& shell, const config::WindowConfig& config);

}  // namespace quarn::gtk
