#include "gtk/event_outbox.h"

#include "gtk/main_thread.h"

namespace quarn::gtk {

void EventOutbox::post(std::string event, std::string json_payload) {
  bool first = false;
  {
    std::lock_guard lock(m_mutex);
    first = m_pending.empty();
    m_pending.emplace_back(std::move(event), std::move(json_payload));
  }
  // One main-loop round is asked for when the outbox fills; events posted before it runs ride along.
  if (first) run_on_main_thread([this] { drain(); });
}

void EventOutbox::drain() {
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard lock(m_mutex);
    batch.swap(m_pending);
  }
  for (const auto& [event, json_payload] : batch) m_deliver(event, json_payload);
}

}  // namespace quarn::gtk
