#pragma once
#include "shell/window_shell.h"

namespace quarn::gtk {

// The GTK and WebKitGTK window shell: one application instance per user, the configured windows,
// the bridge and the schemes, on the calling thread until its event loop ends.
Status run_window_shell(const Builder& builder, Context context);

}  // namespace quarn::gtk
