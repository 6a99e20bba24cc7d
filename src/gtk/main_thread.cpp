/*
 * Passes a callable to GLib's default main context in a heap-held wrapper, which outlives the
 * caller's frame.
 */
#include "gtk/main_thread.h"

namespace quarn::gtk {

void run_on_main_thread(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // One run only; GLib then calls the notifier below, which frees `held`.
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace quarn::gtk
