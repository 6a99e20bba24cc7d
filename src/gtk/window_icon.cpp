#include "gtk/window_icon.h"

#include "gtk/backend.h"
#include "gtk/owned.h"

namespace quarn::gtk {

namespace {

// A page that takes longer than this to load does not keep the window without its icon.
constexpr guint kLongestWaitMs = 3000;
// After the first page has loaded: its load event's handlers and its first frames come first.
constexpr guint kAfterLoadMs = 500;

GdkPixbuf* default_icon(const Context& context) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(context.default_icon_png.data(),
                                                                      static_cast<gssize>(context.default_icon_png.size()),
                                                                      nullptr));
  return gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr);
}

gboolean on_wait_over(gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  state.icon.wait = 0;
  GObjectPtr<GdkPixbuf> icon(default_icon(state.backend.context));
  if (icon) gtk_window_set_icon(state.window, icon.get());
  return G_SOURCE_REMOVE;
}

// A load that fails before its page commits (one that the offline page then stands in for) is not
// the end of the first load.
void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) state.icon.committed = true;
  if (event != WEBKIT_LOAD_FINISHED || !state.icon.committed) return;
  g_signal_handlers_disconnect_by_func(web_view, reinterpret_cast<gpointer>(&on_load_changed), &state);
  if (state.icon.wait != 0) g_source_remove(state.icon.wait);
  state.icon.wait = g_timeout_add(kAfterLoadMs, &on_wait_over, &state);
}

}  // namespace

void give_icon_after_first_load(WindowState& state) {
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(on_load_changed), &state);
  state.icon.wait = g_timeout_add(kLongestWaitMs, &on_wait_over, &state);
}

}  // namespace quarn::gtk
