#pragma once
// The messages the relay in each frame's isolated world sends to the program. The frame's
// address and origin in them come from the relay, which page script cannot reach.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "bridge/call.h"

namespace quarn::bridge {

// Far above any real call (the largest are a few KiB); a message past it is refused unread, so
// that no page can make the program hold or parse gigabytes. The relay in each frame refuses such a
// message before it leaves the frame, with the same limit and answer: the build writes these two
// definitions into its script (cmake/RelayScript.cmake reads them here, as they are written).
inline constexpr std::size_t kMaxRelayMessageBytes = std::size_t{4} << 20;
// The answer to a message past kMaxRelayMessageBytes, the limit in bytes in place of "{limit}".
inline constexpr std::string_view kOversizedMessageText = "Bridge message too large: more than {limit} bytes";

// kOversizedMessageText with the limit written in.
std::string oversized_message_error();

// A command call: {"cmd", "args" (JSON text) or "bytes" (base64), "url", "origin", "top"}. Its
// arguments are kept as sent until the call has passed the access check.
struct RelayCall {
  enum class Arguments { None, Json, Bytes };
  std::string command;
  Arguments arguments = Arguments::None;
  std::string arguments_text;
  std::string frame_url;
  std::string frame_origin;
  bool top = false;  // the frame is the top of its page
};

// A listening frame's request for its next events: {"poll": frame id, "url", "origin", "top"}.
struct EventPoll {
  std::string frame;
  std::string frame_url;
  std::string frame_origin;
  bool top = false;
};

// A frame that listened says it is going away: {"gone": frame id, "url", "origin"}.
struct FrameGone {
  std::string frame;
};

// The error of a message that is not one of the relay's.
inline constexpr const char* kMalformedMessage = "malformed bridge message";

using RelayMessage = std::variant<RelayCall, EventPoll, FrameGone>;

// The message's envelope, the arguments left unread. Fails with oversized_message_error() for a
// text past the size limit, before reading it, or with "malformed bridge message" (and the
// reason, when the text is not JSON).
Result<RelayMessage> read_relay_message(std::string_view text);

// A call's arguments: {} when it has none. Fails with "malformed bridge message" for bytes that
// are not base64, or with "invalid args for command `{name}`: …" when the JSON does not parse.
Result<Payload> read_call_arguments(const RelayCall& call);

}  // namespace quarn::bridge
