#pragma once
// GTK is single-threaded: work from other threads is handed to the main loop.
#include <glib.h>

#include <functional>

namespace quarn::gtk {

// Runs `work` on the main thread: at once when called there, otherwise from the main loop.
void run_on_main_thread(std::function<void()> work);

}  // namespace quarn::gtk
