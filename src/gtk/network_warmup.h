#pragma once
// The first page's network side starts before its window exists.
#include "gtk/backend.h"

namespace quarn::gtk {

// Asks the web engine to resolve the main window's host now. The engine starts its network
// process to do so, which the first load would otherwise wait for after the window is made (seen
// with WebKitGTK 2.50.6).
void start_network_early(Backend& backend);

}  // namespace quarn::gtk
