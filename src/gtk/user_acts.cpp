/*
 * Records clicks and activating keys on a window's web view, and lets a hand-over spend what was
 * recorded.
 */
#include "gtk/user_acts.h"

namespace quarn::gtk {

namespace {

gboolean user_acts_on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS) static_cast<WindowState*>(data)->user_acts.act(g_get_monotonic_time());
  // FALSE lets the click go on to the page; this handler only observes it.
  return FALSE;
}

gboolean user_acts_on_key_press(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      static_cast<WindowState*>(data)->user_acts.act(g_get_monotonic_time());
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void watch_user_acts(WindowState& state) {
  g_signal_connect(state.web_view, "button-press-event", G_CALLBACK(user_acts_on_button_press), &state);
  g_signal_connect(state.web_view, "key-press-event", G_CALLBACK(user_acts_on_key_press), &state);
}

// Reads the same monotonic clock as the handlers, so the times are comparable and a change of the
// system's date does not disturb them.
bool take_user_act(WindowState& state) { return state.user_acts.take(g_get_monotonic_time()); }

}  // namespace quarn::gtk
