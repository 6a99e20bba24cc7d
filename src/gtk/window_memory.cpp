#include "gtk/window_memory.h"

#include "gtk/backend.h"
#include "shell/window_memory.h"

namespace quarn::gtk {

namespace {

// The work area of the screen the window opens on; a window has no position before it is shown, so
// the primary monitor's, or the first one's.
std::optional<config::Size> screen_room() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return config::Size{static_cast<double>(area.width), static_cast<double>(area.height)};
}

// The size while neither maximized nor full screen: what the window goes back to when it leaves
// those states, and what it opens at next time.
void take_normal_size(WindowState& state) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(state.window));
  const auto states = surface != nullptr ? gdk_window_get_state(surface) : static_cast<GdkWindowState>(0);
  if ((states & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) != 0) return;
  gtk_window_get_size(state.window, &state.size.width, &state.size.height);
}

void on_size_allocate(GtkWidget* /*widget*/, GdkRectangle* /*allocation*/, gpointer data) {
  take_normal_size(*static_cast<WindowState*>(data));
}

gboolean on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer data) {
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0)
    static_cast<WindowState*>(data)->size.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

}  // namespace

void restore_window_size(WindowState& state, const config::WindowConfig& config) {
  const auto kept = config.resizable ? read_kept_window(*state.backend.handle, state.label) : std::nullopt;
  const auto room = screen_room();
  if (kept && room) {
    const auto size = fit_kept_size(config, *kept, *room);
    gtk_window_set_default_size(state.window, static_cast<int>(size.width), static_cast<int>(size.height));
  }
  state.size.maximized = kept ? kept->maximized : config.maximized;
  if (state.size.maximized) gtk_window_maximize(state.window);
  if (config.resizable) {
    g_signal_connect(state.window, "size-allocate", G_CALLBACK(on_size_allocate), &state);
    g_signal_connect(state.window, "window-state-event", G_CALLBACK(on_window_state), &state);
  }
}

// Only a resizable window's size is followed; unmapped, GTK answers the default size rather than
// the window's.
void note_window_size(WindowState& state) {
  if (state.config->resizable && gtk_widget_get_mapped(GTK_WIDGET(state.window))) take_normal_size(state);
}

void keep_window_size(const WindowState& state) {
  if (state.size.width <= 0 || state.size.height <= 0) return;
  (void)keep_window(*state.backend.handle, state.label,
                    KeptWindow{state.size.width, state.size.height, state.size.maximized});
}

}  // namespace quarn::gtk
