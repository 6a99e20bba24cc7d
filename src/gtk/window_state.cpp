/*
 * Cuts a dying window state off from signal delivery while its members, library_action included,
 * are still alive.
 */
#include "gtk/window_state.h"

namespace quarn::gtk {

WindowState::~WindowState() {
  for (gpointer instance : {static_cast<gpointer>(window), static_cast<gpointer>(web_view),
                            static_cast<gpointer>(library_action.get())})
    if (instance != nullptr) g_signal_handlers_disconnect_by_data(instance, this);
}

}  // namespace quarn::gtk
