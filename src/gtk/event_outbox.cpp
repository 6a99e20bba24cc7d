#include "gtk/event_outbox.h"

#include "gtk/main_thread.h"

namespace quarn::gtk {

namespace {

// How long the events of a burst gather before they are handed over: a hundred hand-overs a
// second at most, well inside the gap that pages are answered in.
constexpr guint kGatherMs = 10;

}  // namespace

EventOutbox::~EventOutbox() {
  if (m_gather_timer != 0) g_source_remove(m_gather_timer);
}

void EventOutbox::post(std::string event, std::string json_payload) {
  bool wake = false;
  {
    const std::lock_guard lock(m_mutex);
    m_pending.emplace_back(std::move(event), std::move(json_payload));
    wake = !std::exchange(m_due, true);
  }
  if (wake) run_on_main_thread([this] { on_woken(); });
}

void EventOutbox::deliver_now() { (void)hand_over(); }

bool EventOutbox::hand_over() {
  std::vector<std::pair<std::string, std::string>> batch;
  {
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
      m_due = false;
      return false;
    }
    batch.swap(m_pending);
  }
  for (const auto& [event, json_payload] : batch) m_deliver(event, json_payload);
  return true;
}

void EventOutbox::on_woken() {
  // What follows the first event of a burst rides on the timer until the burst is over.
  if (hand_over() && m_gather_timer == 0) m_gather_timer = g_timeout_add(kGatherMs, &EventOutbox::on_gather_over, this);
}

gboolean EventOutbox::on_gather_over(gpointer data) {
  auto& self = *static_cast<EventOutbox*>(data);
  if (self.hand_over()) return G_SOURCE_CONTINUE;
  self.m_gather_timer = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace quarn::gtk
