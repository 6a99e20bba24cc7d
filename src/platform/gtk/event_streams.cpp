/*
 * Delivers events to frames by long polling. A frame's poll is answered at once if events are
 * queued, and otherwise held until send() has one. After each answer the frame has no request
 * open, so further events queue until it polls again, and a frame that stays away is dropped.
 */
#include "platform/gtk/event_streams.h"

#include <nlohmann/json.hpp>

#include "platform/gtk/gobject_ptr.h"

namespace quarn::platform::gtk {

namespace {

// A frame that has not come back for its next events this long after an answer is gone.
constexpr gint64 kFrameGoneAfter = 30 * G_USEC_PER_SEC;
// Events kept for a frame between two of its requests.
constexpr std::size_t kMaxQueued = 100000;

}  // namespace

// Holds its own references to the reply and its context, since both must outlast the signal
// handler that lent them.
struct EventStreams::Waiting {
  Waiting(WebKitScriptMessageReply* borrowed, JSCContext* context)
      : reply(webkit_script_message_reply_ref(borrowed)), context(GObjectPtr<JSCContext>::ref(context)) {}
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() { webkit_script_message_reply_unref(reply); }

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;

  void answer(const std::vector<std::string>& messages) const {
    std::string text = "[";
    for (std::size_t i = 0; i < messages.size(); ++i) text += (i == 0 ? "" : ",") + messages[i];
    text += "]";
    GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
};

void EventStreams::poll(const std::string& frame, WebKitUserContentManager* manager, WebKitScriptMessageReply* reply,
                        JSCContext* context) {
  auto& stream = m_streams[frame];
  stream.manager = manager;
  // A frame has one open request at most; the older one ends with an empty list instead of
  // hanging.
  if (stream.waiting) stream.waiting->answer({});
  stream.waiting = std::make_shared<Waiting>(reply, context);
  if (!stream.queued.empty()) {
    stream.waiting->answer(stream.queued);
    stream.waiting.reset();
    stream.queued.clear();
    stream.answered_at = g_get_monotonic_time();
  }
}

void EventStreams::send(const std::string& event, const std::string& json_payload, WebKitUserContentManager* only) {
  // The event name is escaped here, but json_payload must already be valid JSON.
  const std::string message = R"({"event":)" + nlohmann::json(event).dump() + R"(,"payload":)" + json_payload + "}";
  const gint64 now = g_get_monotonic_time();
  for (auto it = m_streams.begin(); it != m_streams.end();) {
    Stream& stream = it->second;
    // A stream with an open request is never dropped. The test comes before the filter on only, so
    // events meant for one window also clear out frames of others.
    if (!stream.waiting && (now - stream.answered_at > kFrameGoneAfter || stream.queued.size() >= kMaxQueued)) {
      // erase() gives the next element, so this path must skip the increment below.
      it = m_streams.erase(it);
      continue;
    }
    if (only == nullptr || stream.manager == only) {
      if (stream.waiting) {
        stream.waiting->answer({message});
        // Cleared because a reply can be used once; a second event in the same burst goes to the
        // queue.
        stream.waiting.reset();
        stream.answered_at = now;
      } else {
        stream.queued.push_back(message);
      }
    }
    ++it;
  }
}

}  // namespace quarn::platform::gtk
