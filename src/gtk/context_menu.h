#pragma once
// The web view's context menu offers only what works in this program: the engine's editing,
// copying, history, reload and spelling entries stay; "Open Link" opens the link in the desktop's
// browser through the opener; entries that would open new windows, download, save or inspect are
// taken out; "Downloaded manga" shows the offline library.
#include "gtk/backend.h"

namespace quarn::gtk {

void trim_context_menu(WindowState& state);

}  // namespace quarn::gtk
