#pragma once
#include <functional>

#include "common/app.h"
#include "common/result.h"

namespace quarn {

// "Back to Quarn" on the offline page: the main window goes back to the service page it was
// loading if the service answers now. `done` gets the outcome, kServiceUnreachable when there is no
// such window or the service stays away.
void retry_service(const App& app, std::function<void(Status)> done);

}  // namespace quarn
