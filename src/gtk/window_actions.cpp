#include "gtk/window_actions.h"

#include <algorithm>

#include "gtk/crash_recovery.h"
#include "gtk/download_watch.h"
#include "gtk/offline_fallback.h"

namespace quarn::gtk {

namespace {

// A page standing in for another (the offline page for the service page it could not load, the
// crash page for the page that was showing) reloads as that page, so that a service that is back
// shows at once, and one that is still away leads to the offline page again.
void reload(const WindowState& state, bool bypass_cache) {
  WebKitWebView* web_view = state.web_view;
  auto stood_in_for = page_offline_stands_in_for(state);
  if (!stood_in_for) stood_in_for = page_before_crash(state);
  if (stood_in_for) return webkit_web_view_load_uri(web_view, stood_in_for->c_str());
  if (bypass_cache) webkit_web_view_reload_bypass_cache(web_view);
  else webkit_web_view_reload(web_view);
}

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// The page's zoom, a step at a time as browsers take it, within what stays readable.
void zoom(WebKitWebView* web_view, double factor) {
  constexpr double kLeast = 0.3;
  constexpr double kMost = 5.0;
  const double level = factor == 0 ? 1.0 : webkit_web_view_get_zoom_level(web_view) * factor;
  webkit_web_view_set_zoom_level(web_view, std::clamp(level, kLeast, kMost));
}

constexpr double kZoomStep = 1.2;

}  // namespace

void perform(Backend& backend, WebWindow& window, WindowAction action) {
  switch (action) {
    case WindowAction::Reload:
      return reload(*window.state, false);
    case WindowAction::ReloadBypassingCache:
      return reload(*window.state, true);
    case WindowAction::Back:
      return webkit_web_view_go_back(window.web_view);
    case WindowAction::Forward:
      return webkit_web_view_go_forward(window.web_view);
    case WindowAction::Quit:
      if (!may_quit(backend, window.window)) return;
      return g_application_quit(G_APPLICATION(backend.application));
    case WindowAction::Close:
      // As the close button does: the program ends with its window.
      return gtk_window_close(window.window);
    case WindowAction::ToggleFullscreen:
      if (is_fullscreen(window.window)) return gtk_window_unfullscreen(window.window);
      return gtk_window_fullscreen(window.window);
    case WindowAction::ShowOfflineLibrary:
      return show_offline_library(*window.state);
    case WindowAction::ZoomIn:
      return zoom(window.web_view, kZoomStep);
    case WindowAction::ZoomOut:
      return zoom(window.web_view, 1 / kZoomStep);
    case WindowAction::ZoomReset:
      return zoom(window.web_view, 0);
  }
}

}  // namespace quarn::gtk
