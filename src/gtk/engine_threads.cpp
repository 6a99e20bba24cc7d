#include "gtk/engine_threads.h"

#include "platform/shared_library.h"

namespace quarn::gtk {

void keep_engine_threads_ordinary() {
  // The engine's own switch for its real-time threads, which it exports but does not offer as
  // API: the registry's instance, and its non-virtual setEnabled(bool), called with the instance
  // as its first argument.
  void* (*registry)() = nullptr;
  void (*set_enabled)(void*, bool) = nullptr;
  if (!platform::find_symbols("libjavascriptcoregtk-4.1.so.0",
                              {platform::symbol_slot(registry, "_ZN3WTF15RealTimeThreads9singletonEv"),
                               platform::symbol_slot(set_enabled, "_ZN3WTF15RealTimeThreads10setEnabledEb")}))
    return;
  set_enabled(registry(), false);
}

}  // namespace quarn::gtk
