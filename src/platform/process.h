#pragma once
// Running a helper program, and waiting for it or not.
#include <string>

#include "common/result.h"

namespace quarn::platform {

struct ProcessExit {
  bool signaled = false;  // killed by `signal` rather than exiting with `code`
  int code = 0;
  int signal = 0;
  [[nodiscard]] bool success() const { return !signaled && code == 0; }
};

// Starts `program`, looked up on PATH, with `argument` as its one argument (no shell), sharing
// this process's standard streams and environment, and waits for it to end. Fails with the
// system error's text when it cannot be started or waited for.
Result<ProcessExit> run_program(const std::string& program, const std::string& argument);

// Starts `program` as run_program does, without waiting for it: it is reaped on a thread of its
// own. Fails only when it cannot be started.
Status start_program(const std::string& program, const std::string& argument);

}  // namespace quarn::platform
