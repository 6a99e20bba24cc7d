#pragma once
// Events emitted by worker threads (download progress) reach the main thread in batches: a burst
// of events costs one main-loop round instead of one each. They keep the order they were emitted
// in, and each is handed over only after its emit call, so only after what it reports is done.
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

  // From any thread; `deliver` runs on the main thread.
  void post(std::string event, std::string json_payload);

 private:
  void drain();

  Deliver m_deliver;
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_pending;
};

}  // namespace quarn::gtk
