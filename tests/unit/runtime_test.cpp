#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/runtime.h"

namespace quarn::platform {
namespace {

// Every task must be running before any may finish: a runtime that queued tasks behind others
// (a fixed pool) would never get there. Run twice, so that the second round reuses idle workers.
TEST(Runtime, RunsEveryTaskAtOnceWithoutQueueing) {
  constexpr int kTasks = 64;
  for (int round = 0; round < 2; ++round) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int finished = 0;
    for (int i = 0; i < kTasks; ++i) {
      spawn([&] {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return running == kTasks; });
        ++finished;
        changed.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished == kTasks; }))
        << "round " << round << ": only " << running << " tasks ran at once";
  }
}

}  // namespace
}  // namespace quarn::platform
