#pragma once
// The window opens at the size it had when it last closed, maximized if it was (see
// shell/window_memory.h for what is kept and where).
#include "config/app_config.h"
#include "gtk/window_state.h"

namespace quarn::gtk {

// Before the window is shown: its size within the configured limits and the screen, and whether it
// is maximized, from what was kept (else as configured); then follows them for the next start.
void restore_window_size(WindowState& state, const config::WindowConfig& config);

// Takes the window's size as it is now, for a window about to close: a resize that has not been
// laid out yet (that waits for the next frame) is kept too.
void note_window_size(WindowState& state);

// Keeps what restore_window_size followed; called as the window closes and as the program quits.
void keep_window_size(const WindowState& state);

}  // namespace quarn::gtk
