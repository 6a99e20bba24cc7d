#pragma once
#include "bridge/call.h"
#include "platform/gtk/shell_state.h"

namespace quarn::platform::gtk {

// The shell's own commands ("plugin:event|listen", "plugin:window|inner_size", ...), for a call
// that the access check has granted. Declines names it does not implement.
bool run_shell_command(ShellState& shell, WebWindow& caller, bridge::CommandCall& call);

}  // namespace quarn::platform::gtk
