#pragma once
// The window shows the service's pages and the program's own, nothing else: a top-level
// navigation anywhere else (a link, a script, a redirect, a form, a drop) is cancelled, and a web
// address goes to the desktop's browser instead. Frames inside a page go where they like. A
// request for a new window is handed to the browser the same way.
#include <webkit2/webkit2.h>

#include <string_view>

#include "gtk/window_state.h"

namespace quarn::gtk {

// The service's pages, the program's own (app://localhost/…) and, in development builds, the
// local copy of the web app.
bool may_show_in_window(std::string_view url);

void keep_window_on_service(WindowState& state);

}  // namespace quarn::gtk
