#pragma once
// Addresses the window does not show itself go to the desktop's default handler, by the opener's
// rules: parsed and written anew, and refused when the opener would refuse them.
#include <string_view>

#include "common/result.h"

namespace quarn::gtk {

// Any address the opener may open (http, https, mailto, tel).
Status open_with_desktop(std::string_view address);

// An http or https address.
bool is_web_address(std::string_view address);

// Only web addresses (http, https): where the window was sent, not what a link asked for.
Status open_web_address_with_desktop(std::string_view address);

}  // namespace quarn::gtk
