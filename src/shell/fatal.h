#pragma once
#include <string>

namespace quarn {

// Start-up failures are fatal: the message goes to standard error and the process ends with 101.
[[noreturn]] void fatal(const std::string& message);

inline constexpr int kFatalExitStatus = 101;

}  // namespace quarn
