#include "shell/sign_in.h"

namespace quarn {

Status setup_deep_link_sign_in(platform::SetupContext& /*setup*/) { return {}; }

}  // namespace quarn
