#include "gtk/shortcuts.h"

#include <array>

namespace quarn::gtk {

namespace {

struct Shortcut {
  guint keyval;  // lower case
  GdkModifierType modifiers;
  WindowAction action;
};

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto kAlt = GDK_MOD1_MASK;

// Zoom keys are left out on purpose: the window's zoom shortcuts are off.
constexpr std::array kShortcuts = {
    Shortcut{GDK_KEY_F5, kNone, WindowAction::Reload},
    Shortcut{GDK_KEY_r, kCtrl, WindowAction::Reload},
    Shortcut{GDK_KEY_F5, kCtrl, WindowAction::ReloadBypassingCache},
    Shortcut{GDK_KEY_r, kCtrlShift, WindowAction::ReloadBypassingCache},
    Shortcut{GDK_KEY_Left, kAlt, WindowAction::Back},
    Shortcut{GDK_KEY_Right, kAlt, WindowAction::Forward},
    Shortcut{GDK_KEY_Back, kNone, WindowAction::Back},
    Shortcut{GDK_KEY_Forward, kNone, WindowAction::Forward},
    Shortcut{GDK_KEY_q, kCtrl, WindowAction::Quit},
    Shortcut{GDK_KEY_w, kCtrl, WindowAction::Close},
    Shortcut{GDK_KEY_F11, kNone, WindowAction::ToggleFullscreen},
    Shortcut{GDK_KEY_l, kCtrlShift, WindowAction::ShowOfflineLibrary},
};

// The mouse's back and forward buttons.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// Reached only by keys the page left alone: the web view sends every key to the page first and
// hands back those it did not handle, which then run past the view's own handler to this one
// (seen with WebKitGTK 2.50.6).
gboolean on_key_press(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  auto action = shortcut_action(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!action) return FALSE;
  WebWindow* window = state.backend.find_window(state.label);
  if (window == nullptr) return FALSE;
  perform(state.backend, *window, *action);
  return TRUE;
}

gboolean on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS || (event->button != kBackButton && event->button != kForwardButton))
    return FALSE;
  auto& state = *static_cast<WindowState*>(data);
  WebWindow* window = state.backend.find_window(state.label);
  if (window == nullptr) return FALSE;
  perform(state.backend, *window, event->button == kBackButton ? WindowAction::Back : WindowAction::Forward);
  return TRUE;
}

}  // namespace

std::optional<WindowAction> shortcut_action(guint keyval, GdkModifierType state) {
  const auto held = static_cast<GdkModifierType>(state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK |
                                                          GDK_SUPER_MASK | GDK_META_MASK));
  const guint key = gdk_keyval_to_lower(keyval);
  for (const auto& shortcut : kShortcuts)
    if (shortcut.keyval == key && shortcut.modifiers == held) return shortcut.action;
  return std::nullopt;
}

void answer_shortcuts(WindowState& state) {
  g_signal_connect_after(state.web_view, "key-press-event", G_CALLBACK(on_key_press), &state);
  g_signal_connect(state.web_view, "button-press-event", G_CALLBACK(on_button_press), &state);
}

}  // namespace quarn::gtk
