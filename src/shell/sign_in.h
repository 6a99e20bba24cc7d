#pragma once
#include "platform/shell.h"

namespace quarn {

// The start-up hook: wires deep links to the sign-in. Always succeeds.
Status setup_deep_link_sign_in(platform::SetupContext& setup);

}  // namespace quarn
