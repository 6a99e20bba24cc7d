#pragma once
#include "gtk/shell.h"

namespace quarn::gtk {

// Creates a configured window with its web view and starts loading its page.
void create_web_window(Shell& shell, const config::WindowConfig& config);

}  // namespace quarn::gtk
