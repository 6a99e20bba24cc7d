#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/process_times.h"

namespace quarn::platform {
namespace {

double own_processor_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A child that idles under a grandchild spending 0.3 s of processor time, both named: the shape
// of a program's sandboxed helper processes. Only the named ones below the ancestor count.
TEST(ProcessTimes, CountsNamedDescendantsAtAnyDepthOnly) {
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::setpgid(0, 0);  // the two are ended together
    ::prctl(PR_SET_NAME, "quarn-middle");
    if (::fork() == 0) {
      ::prctl(PR_SET_NAME, "quarn-spinner");
      while (own_processor_seconds() < 0.3) {
      }
    }
    ::pause();
    ::_exit(0);
  }
  ::setpgid(child, child);

  // The system counts in ticks of 10 ms, and not always the last one yet.
  double spent = 0;
  for (int i = 0; i < 100 && spent < 0.25; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    spent = descendants_processor_seconds(::getpid(), "quarn-spin").value_or(-1);
  }
  EXPECT_GE(spent, 0.25);
  EXPECT_LT(spent, 1.0);
  EXPECT_LT(descendants_processor_seconds(::getpid(), "quarn-middle").value_or(-1), 0.1);
  EXPECT_EQ(descendants_processor_seconds(::getpid(), "no such name"), 0.0);
  EXPECT_GE(descendants_processor_seconds(child, "quarn-spin").value_or(-1), 0.25);

  ::kill(-child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace quarn::platform
