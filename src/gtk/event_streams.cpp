#include "gtk/event_streams.h"

#include <nlohmann/json.hpp>



namespace quarn::gtk {

namespace {

// A frame that has not come back for its next events this long after an answer is gone.
constexpr gint64 kFrameGoneAfter = gint64{30} * G_USEC_PER_SEC;
// Events kept for a frame between two of its requests.
constexpr std::size_t kMaxQueued = 100000;

}  // namespace

namespace {

std::string json_array(const std::vector<std::string>& messages) {
  std::string text = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) text += (i == 0 ? "" : ",") + messages[i];
  return text + "]";
}

}  // namespace

void EventStreams::poll(const std::string& frame, WebKitUserContentManager* manager, WebKitScriptMessageReply* reply,
                        JSCContext* context) {
  auto& stream = m_streams[frame];
  stream.manager = manager;
  if (stream.waiting) stream.waiting->answer("[]");
  stream.waiting = std::make_shared<HeldReply>(reply, context);
  if (!stream.queued.empty()) {
    stream.waiting->answer(json_array(stream.queued));
    stream.waiting.reset();
    stream.queued.clear();
    stream.answered_at = g_get_monotonic_time();
  }
}

void EventStreams::send(const std::string& event, const std::string& json_payload, WebKitUserContentManager* only) {
  const std::string message = R"({"event":)" + nlohmann::json(event).dump() + R"(,"payload":)" + json_payload + "}";
  const gint64 now = g_get_monotonic_time();
  for (auto it = m_streams.begin(); it != m_streams.end();) {
    Stream& stream = it->second;
    if (!stream.waiting && (now - stream.answered_at > kFrameGoneAfter || stream.queued.size() >= kMaxQueued)) {
      it = m_streams.erase(it);
      continue;
    }
    if (only == nullptr || stream.manager == only) {
      if (stream.waiting) {
        stream.waiting->answer(json_array({message}));
        stream.waiting.reset();
        stream.answered_at = now;
      } else {
        stream.queued.push_back(message);
      }
    }
    ++it;
  }
}

}  // namespace quarn::gtk
