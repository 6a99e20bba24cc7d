#pragma once
#include "gtk/backend.h"

namespace quarn::gtk {

// Creates a configured window with its web view and starts loading its page.
void create_web_window(Backend& backend, const config::WindowConfig& config);

}  // namespace quarn::gtk
