#pragma once
#include <vector>

#include "platform/shell.h"

namespace quarn::platform::gtk {

// Builds the GTK application from the context and runs its event loop on this thread.
Status run_shell(config::Context context, const std::vector<Component>& components, SetupHook setup,
                 CommandHandler handler);

}  // namespace quarn::platform::gtk
