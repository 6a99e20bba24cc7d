#pragma once
// The messages the relay in each frame's isolated world sends to the program. The frame's
// address and origin in them come from the relay, which page script cannot reach.
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "bridge/call.h"

namespace quarn::bridge {

// A command call: {"cmd", "args" (JSON text) or "bytes" (base64), "url", "origin"}.
struct RelayCall {
  std::string command;
  Payload args;
  std::string frame_url;
  std::string frame_origin;
};

// A listening frame's request for its next events: {"poll": frame id, "url", "origin"}.
struct EventPoll {
  std::string frame;
  std::string frame_url;
  std::string frame_origin;
};

using RelayMessage = std::variant<RelayCall, EventPoll>;

// The error of a message that is not one of the relay's.
inline constexpr const char* kMalformedMessage = "malformed bridge message";

// Fails with kMalformedMessage (and the reason, when the text is not JSON), or with
// "invalid args for command `{name}`: …" when the arguments do not parse.
Result<RelayMessage> read_relay_message(std::string_view text);

}  // namespace quarn::bridge
