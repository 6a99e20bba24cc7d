#pragma once
#include "bridge/call.h"

namespace quarn {

// The program's command table. Takes a call whose name is one of its commands and answers it,
// at once or from a task; declines any other name.
bool handle_command(bridge::CommandCall& call);

}  // namespace quarn
