#pragma once
// The window's keyboard shortcuts and mouse buttons. The page has the first say: a key it handles
// itself (it cancelled the key event) is not acted on here.
#include <gdk/gdk.h>

#include <optional>

#include "gtk/backend.h"
#include "gtk/window_actions.h"

namespace quarn::gtk {

// The action of a key with these modifiers held, if any (other modifiers, such as Num Lock,
// do not count). The zoom keys (Ctrl with +, - or 0) count where the window's configuration turns
// them on.
std::optional<WindowAction> shortcut_action(guint keyval, GdkModifierType state, bool zoom_keys);

// Acts on the shortcuts of the window from now on.
void answer_shortcuts(WindowState& state);

}  // namespace quarn::gtk
