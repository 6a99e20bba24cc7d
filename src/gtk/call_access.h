#pragma once
#include <optional>
#include <string>

#include "access/check.h"
#include "gtk/backend.h"

namespace quarn::gtk {

// The access check for one call, by the address and the origin of the frame that made it, and
// whether that frame is the top of its page: the program's own pages count as such only there.
std::optional<access::GrantedAccess> authorize_call(Backend& backend, const std::string& command,
                                                    const std::string& window_label, const std::string& frame_url,
                                                    const std::string& frame_origin, bool top);

}  // namespace quarn::gtk
