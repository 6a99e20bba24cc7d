#pragma once
// Events reach pages through the frames' own relays: each frame that listens keeps one
// request open, answered with the events sent since its last one. A frame is answered at most
// once in a short gap: a burst of events (a download's progress) goes in a few answers, not one
// an event, each of which costs the page a round of the relay.
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk/held_reply.h"

namespace quarn::gtk {

class EventStreams {
 public:
  EventStreams() = default;
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;
  ~EventStreams();

  // A frame's request for its next events.
  void poll(const std::string& frame, WebKitUserContentManager* manager, WebKitScriptMessageReply* reply,
            JSCContext* context);
  // Sends {"event","payload"} to every listening frame, or to those of one web view.
  void send(const std::string& event, const std::string& json_payload, WebKitUserContentManager* only = nullptr);
  // Answers at once every frame whose events wait for the end of a gap: called before a command's
  // answer goes to the pages, so that a frame whose request is open gets the events a command sent
  // before its answer first. A frame between two requests gets them as soon as it asks again.
  void flush();
  // The frame went away: its stream and whatever waits in it go at once.
  void forget(const std::string& frame);

 private:
  struct Stream {
    WebKitUserContentManager* manager = nullptr;
    std::shared_ptr<HeldReply> waiting;  // the open request, if any
    std::vector<std::string> queued;   // events sent while no request was open
    std::size_t queued_bytes = 0;
    gint64 answered_at = 0;
    bool answer_next_at_once = false;  // what waits ended with a command's answer: no gap for it
  };
  // Answers the open request with every queued event now, or once the gap since the last answer is over.
  void answer_when_due(Stream& stream, gint64 now);
  static void answer(Stream& stream, gint64 now);
  void answer_waiting(gint64 now);
  static gboolean on_gap_over(gpointer data);

  std::map<std::string, Stream> m_streams;
  guint m_gap_timer = 0;  // set while a frame's answer waits for its gap to end
};

}  // namespace quarn::gtk
