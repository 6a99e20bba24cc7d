#pragma once
// The window shows the service's pages and the program's own, nothing else: a top-level
// navigation anywhere else (a link, a script, a redirect, a form, a drop) is refused before its
// request leaves (window_rules.h), and a web address the user asked for goes to the desktop's
// browser instead, once per act (user_acts.h). Frames inside a page go where they like. A request
// for a new window is handed to the browser the same way. The engine writes no file: every
// download is cancelled as it starts.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtk/window_state.h"

namespace quarn::gtk {

// The service's pages, the program's own (app://localhost/…) and, in development builds, the
// local copy of the web app.
bool may_show_in_window(std::string_view url);

// The same pages as address prefixes ("https://host:port/"), for the engine's rules.
std::vector<std::string> window_page_prefixes();

void keep_window_on_service(WindowState& state);

// Cancels every download of the engine's as it starts (the web context's, any frame's), in any
// of the backend's windows.
void refuse_engine_downloads(WebKitWebContext* context, Backend& backend);

}  // namespace quarn::gtk
