#pragma once
// The window's icon, the program's default one, is put in place half a second after the window's
// first page has loaded (its own, or the offline page standing in for it), or three seconds after
// the window was made, whichever comes first: decoding the 512 x 512 image and making the window
// manager's icon of it take the main thread some 15 ms, which the first page's load and its first
// frames would otherwise wait for.
#include "gtk/window_state.h"

namespace quarn::gtk {

void give_icon_after_first_load(WindowState& state);

}  // namespace quarn::gtk
