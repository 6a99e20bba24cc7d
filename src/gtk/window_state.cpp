/*
 * Ends a window's state by disconnecting the signal handlers that hold it and removing a pending
 * icon timeout, so neither runs with a dangling pointer.
 */
#include "gtk/window_state.h"

namespace quarn::gtk {

WindowState::~WindowState() {
  gpointer content = web_view != nullptr ? webkit_web_view_get_user_content_manager(web_view) : nullptr;
  for (gpointer instance : {static_cast<gpointer>(window), static_cast<gpointer>(web_view),
                            static_cast<gpointer>(library_action.get()), content})
    if (instance != nullptr) g_signal_handlers_disconnect_by_data(instance, this);
  // on_wait_over zeroes the id when it fires, so nonzero means still pending.
  if (icon.wait != 0) g_source_remove(icon.wait);
}

}  // namespace quarn::gtk
