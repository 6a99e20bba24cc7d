/*
 * Picks the start-up step to fail from an environment variable when fault injection is compiled
 * in; an unknown text gives None.
 */
#include "shell/startup_faults.h"

#include <cstdlib>
#include <string_view>

namespace quarn {

StartupFault startup_fault() {
#ifdef QUARN_FAULT_INJECTION
  const char* value = std::getenv("QUARN_TEST_FAULT");
  // getenv gives null for an unset variable, and a string_view must not be built from null.
  const std::string_view fault = value != nullptr ? value : "";
  if (fault == "thread-create") return StartupFault::ThreadCreate;
  if (fault == "context-crash") return StartupFault::ContextCrash;
  if (fault == "shell-run") return StartupFault::ShellRun;
#endif
  return StartupFault::None;
}

}  // namespace quarn
