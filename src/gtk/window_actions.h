#pragma once
// What the window's shortcuts and menu entries do.
#include "gtk/backend.h"

namespace quarn::gtk {

enum class WindowAction {
  Reload,
  ReloadBypassingCache,
  Back,
  Forward,
  Quit,
  Close,
  ToggleFullscreen,
  ShowOfflineLibrary,
  ZoomIn,
  ZoomOut,
  ZoomReset,
};

void perform(Backend& backend, WebWindow& window, WindowAction action);

}  // namespace quarn::gtk
