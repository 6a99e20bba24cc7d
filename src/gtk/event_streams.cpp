#include "gtk/event_streams.h"

#include <nlohmann/json.hpp>

namespace quarn::gtk {

namespace {

// A frame that has not come back for its next events this long after an answer is gone.
constexpr gint64 kFrameGoneAfter = gint64{30} * G_USEC_PER_SEC;
// Events kept for a frame between two of its requests, by count and by size. A frame that falls
// further behind loses its stream (and what was queued in it): it is gone, or too slow to be
// served faithfully; should it come back, it gets a new stream with the events sent from then on.
constexpr std::size_t kMaxQueued = 100000;
constexpr std::size_t kMaxQueuedBytes = std::size_t{8} << 20;
// The least time between two answers to one frame. Each answer costs the page a round of the relay
// and, where a listener draws what it heard, a frame painted: in a burst (a download's progress,
// hundreds of events a second) that painting competed with the download itself and took it to
// 1.5x of its time on two processors. Twenty answers a second still move a progress bar smoothly;
// an event after a quiet spell goes at once.
constexpr gint64 kAnswerGap = gint64{50} * G_USEC_PER_SEC / 1000;

std::string json_array(const std::vector<std::string>& messages) {
  std::string text = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) text += (i == 0 ? "" : ",") + messages[i];
  return text + "]";
}

}  // namespace

EventStreams::~EventStreams() {
  if (m_gap_timer != 0) g_source_remove(m_gap_timer);
}

void EventStreams::poll(const std::string& frame, WebKitUserContentManager* manager, WebKitScriptMessageReply* reply,
                        JSCContext* context) {
  auto& stream = m_streams[frame];
  stream.manager = manager;
  if (stream.waiting) stream.waiting->answer("[]");
  stream.waiting = std::make_shared<HeldReply>(reply, context);
  if (!stream.queued.empty()) answer_when_due(stream, g_get_monotonic_time());
}

void EventStreams::answer(Stream& stream, gint64 now) {
  stream.waiting->answer(json_array(stream.queued));
  stream.waiting.reset();
  stream.queued.clear();
  stream.queued_bytes = 0;
  stream.answered_at = now;
  stream.answer_next_at_once = false;
}

void EventStreams::answer_when_due(Stream& stream, gint64 now) {
  const gint64 due = stream.answered_at + kAnswerGap;
  if (now >= due || stream.answer_next_at_once) {
    answer(stream, now);
    return;
  }
  if (m_gap_timer != 0) return;  // it answers every frame whose events wait
  const auto wait_ms = static_cast<guint>((due - now + 999) / 1000);
  m_gap_timer = g_timeout_add(wait_ms, &EventStreams::on_gap_over, this);
}

void EventStreams::answer_waiting(gint64 now) {
  for (auto& [frame, stream] : m_streams)
    if (stream.waiting && !stream.queued.empty()) answer(stream, now);
}

void EventStreams::flush() {
  const gint64 now = g_get_monotonic_time();
  answer_waiting(now);
  // A frame between two requests gets what waits as soon as it asks again: the gap would hold back
  // what ends a burst (a download's last progress events) for its whole length after the answer.
  for (auto& [frame, stream] : m_streams)
    if (!stream.queued.empty()) stream.answer_next_at_once = true;
}

gboolean EventStreams::on_gap_over(gpointer data) {
  auto& self = *static_cast<EventStreams*>(data);
  self.m_gap_timer = 0;
  self.answer_waiting(g_get_monotonic_time());
  return G_SOURCE_REMOVE;
}

void EventStreams::send(const std::string& event, const std::string& json_payload, WebKitUserContentManager* only) {
  const std::string message = R"({"event":)" + nlohmann::json(event).dump() + R"(,"payload":)" + json_payload + "}";
  const gint64 now = g_get_monotonic_time();
  for (auto it = m_streams.begin(); it != m_streams.end();) {
    Stream& stream = it->second;
    const bool targeted = only == nullptr || stream.manager == only;
    const bool too_far_behind =
        targeted && (stream.queued.size() >= kMaxQueued || stream.queued_bytes + message.size() > kMaxQueuedBytes);
    if (!stream.waiting && (now - stream.answered_at > kFrameGoneAfter || too_far_behind)) {
      it = m_streams.erase(it);
      continue;
    }
    if (targeted) {
      stream.queued.push_back(message);
      stream.queued_bytes += message.size();
      if (stream.waiting) answer_when_due(stream, now);
    }
    ++it;
  }
}

void EventStreams::forget(const std::string& frame) {
  const auto found = m_streams.find(frame);
  if (found == m_streams.end()) return;
  // Released, not left to the engine; "null" tells a relay that still reads it to stop.
  if (found->second.waiting) found->second.waiting->answer("null");
  m_streams.erase(found);
}

}  // namespace quarn::gtk
