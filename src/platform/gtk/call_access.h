#pragma once
#include <optional>
#include <string>

#include "access/check.h"
#include "platform/gtk/shell_state.h"

namespace quarn::platform::gtk {

// The access check for one call, by the address of the frame that made it.
std::optional<access::GrantedAccess> authorize_call(const ShellState& shell, const std::string& command,
                                                    const std::string& window_label, const std::string& frame_url);

}  // namespace quarn::platform::gtk
