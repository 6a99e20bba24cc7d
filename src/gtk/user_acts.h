#pragma once
// What the engine hands to the desktop's browser (a refused top-level page, a new window, a file
// to save) needs an act of the user: a click or an activating key (Enter, Space) on the window.
// Each act allows one hand-over, for a few seconds; hand-overs are at least a second apart, so
// that a held key or a page that navigates in a loop launches no stream of browsers.
#include "gtk/window_state.h"

namespace quarn::gtk {

// Counts the acts on the window's web view from now on, in `state.user_acts`.
void watch_user_acts(WindowState& state);
// Spends an act on the window for one hand-over, if there is one to spend.
bool take_user_act(WindowState& state);

}  // namespace quarn::gtk
