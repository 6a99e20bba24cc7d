#pragma once
// Test builds can make each start-up step fail, to drive its fatal path for real.
// Release builds compile this out: there is no way to trigger a fault from outside.
#include <string_view>

namespace quarn {

enum class StartupFault { None, ThreadCreate, ContextCrash, ShellRun };

StartupFault startup_fault();

}  // namespace quarn
