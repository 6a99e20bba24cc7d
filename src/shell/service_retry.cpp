/*
 * Passes the retry on to the main window, or calls `done` with the failure before returning.
 */
#include "shell/service_retry.h"

#include "config/app_config.h"

namespace quarn {

void retry_service(const App& app, std::function<void(Status)> done) {
  auto window = app.get_window(config::kMainWindowLabel);
  if (!window) return done(fail(kServiceUnreachable));
  window->retry_service(std::move(done));
}

}  // namespace quarn
