#pragma once
#include "common/result.h"
#include "platform/app.h"

namespace quarn {

// "Try again" on the offline page: the main window goes back to the service page it was
// loading if the service answers now.
Status retry_service(const platform::App& app);

}  // namespace quarn
