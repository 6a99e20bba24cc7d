#pragma once
// Events emitted by worker threads (download progress) reach the main thread in batches. The first
// event after a quiet spell wakes the main thread at once; those that follow it in a burst are
// gathered and handed over every few milliseconds, so that the thread emitting them does not wake
// another for each one, and a burst costs the main loop a few rounds instead of one an event. They
// keep the order they were emitted in, and each is handed over only after its emit call, so only
// after what it reports is done.
#include <glib.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quarn::gtk {

class EventOutbox {
 public:
  using Deliver = std::function<void(const std::string& event, const std::string& json_payload)>;
  explicit EventOutbox(Deliver deliver) : m_deliver(std::move(deliver)) {}
  EventOutbox(const EventOutbox&) = delete;
  EventOutbox& operator=(const EventOutbox&) = delete;
  ~EventOutbox();

  // From any thread; `deliver` runs on the main thread.
  void post(std::string event, std::string json_payload);
  // On the main thread: hands over at once everything posted so far, as must happen before a
  // command's answer, which follows the events the command sent.
  void deliver_now();

 private:
  // Hands over what waits; false when nothing did, after which the next post wakes the main thread.
  bool hand_over();
  void on_woken();
  static gboolean on_gather_over(gpointer data);

  Deliver m_deliver;
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_pending;
  bool m_due = false;        // the main thread hands over what is posted without being woken again
  guint m_gather_timer = 0;  // main thread only: runs while a burst goes on
};

}  // namespace quarn::gtk
