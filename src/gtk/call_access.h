#pragma once
#include <optional>
#include <string>

#include "access/check.h"
#include "gtk/shell.h"

namespace quarn::gtk {

// The access check for one call, by the address and the origin of the frame that made it.
std::optional<access::GrantedAccess> authorize_call(const Shell& shell, const std::string& command,
                                                    const std::string& window_label, const std::string& frame_url,
                                                    const std::string& frame_origin);

}  // namespace quarn::gtk
