#pragma once
#include "common/result.h"
#include "common/app.h"

namespace quarn {

// "Back to Quarn" on the offline page: the main window goes back to the service page it was
// loading if the service answers now.
Status retry_service(const App& app);

}  // namespace quarn
