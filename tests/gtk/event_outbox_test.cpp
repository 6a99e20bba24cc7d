// Events posted from worker threads reach the main thread complete, in the order they were posted.
#include "gtk/event_outbox.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarn::gtk {
namespace {

TEST(EventOutbox, WorkerEventsArriveOnTheMainThreadInOrder) {
  constexpr int kEvents = 5000;
  GThread* main_thread = g_thread_self();
  std::vector<std::string> payloads;
  bool off_main_thread = false;
  EventOutbox outbox([&](const std::string& event, const std::string& json_payload) {
    off_main_thread = off_main_thread || g_thread_self() != main_thread || event != "download-progress";
    payloads.push_back(json_payload);
  });
  // The test thread owns the default main context, as the GTK main thread does.
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  std::thread worker([&] {
    for (int i = 1; i <= kEvents; ++i) outbox.post("download-progress", std::to_string(i));
  });
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (payloads.size() < kEvents && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  worker.join();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_context_release(g_main_context_default());

  std::vector<std::string> expected;
  for (int i = 1; i <= kEvents; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(payloads, expected);
  EXPECT_FALSE(off_main_thread);
}

}  // namespace
}  // namespace quarn::gtk
