#pragma once
// The first page's network side starts before its window exists.
#include "gtk/backend.h"

namespace quarn::gtk {

// Asks the web engine to resolve the main window's host now, in the web context the window will
// use. The engine starts that context's network process to do so, which the first load would
// otherwise wait for after the window is made. (The engine's default context would start a
// network process and website data of its own that no window ever uses; seen with
// WebKitGTK 2.50.6.)
void start_network_early(Backend& backend);

}  // namespace quarn::gtk
