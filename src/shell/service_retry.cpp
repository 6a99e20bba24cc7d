#include "shell/service_retry.h"

#include "config/app_config.h"

namespace quarn {

Status retry_service(const App& app) {
  auto window = app.get_window(config::kMainWindowLabel);
  if (!window) return fail(kServiceUnreachable);
  return window->retry_service();
}

}  // namespace quarn
