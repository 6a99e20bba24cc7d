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

// A command's answer follows the events the command sent: whatever was posted before the answer is
// handed over at once, without a round of the main loop, however the burst was being gathered.
TEST(EventOutbox, DeliverNowHandsOverEverythingPostedSoFar) {
  std::vector<std::string> payloads;
  EventOutbox outbox([&](const std::string&, const std::string& json_payload) { payloads.push_back(json_payload); });
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  std::thread([&] { outbox.post("download-progress", "1"); }).join();
  while (payloads.empty()) g_main_context_iteration(nullptr, TRUE);
  // The burst goes on: these would wait for the gathering timer.
  std::thread([&] {
    for (int i = 2; i <= 100; ++i) outbox.post("download-progress", std::to_string(i));
  }).join();
  outbox.deliver_now();
  EXPECT_EQ(payloads.size(), 100U);
  EXPECT_EQ(payloads.back(), "100");
  // A post after a burst has ended and been handed over still arrives.
  outbox.post("download-progress", "101");
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (payloads.size() < 101 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  g_main_context_release(g_main_context_default());
  ASSERT_EQ(payloads.size(), 101U);
  EXPECT_EQ(payloads.back(), "101");
}

}  // namespace
}  // namespace quarn::gtk
