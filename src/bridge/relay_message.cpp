/*
 * Turns the relay's JSON text into one of three typed messages, and later a call's argument text
 * into a payload. `read_relay_message` checks the size, parses the envelope and copies the
 * arguments across as text; `read_call_arguments` decodes them afterwards, as base64 or JSON
 * according to the kind recorded in the call. Bad input comes back as an error text.
 */
#include "bridge/relay_message.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_json.h"

namespace quarn::bridge {

namespace {

using nlohmann::json;

// Standard base64 with padding, as the page's btoa writes it; anything else is refused.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Built once, on first use. Bytes outside the alphabet map to -1, and so does "=", which is
  // therefore refused anywhere but in the final padding.
  static const std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
  }();
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool pad = i >= text.size() - padding;
    // Padding counts as six zero bits, so that the last group still fills up to four characters.
    const std::int8_t value = pad ? std::int8_t{0} : values[static_cast<unsigned char>(text[i])];
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    // Four characters carry 24 bits, or three bytes: "TWE=" has the values 19, 22, 4 and 0, which
    // make 4D 61 00, and the cut after the loop drops the last byte.
    if (i % 4 == 3) {
      bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
      bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
      bytes.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
    }
  }
  bytes.resize(bytes.size() - padding);
  return bytes;
}

// The pointer is into `message`, so it must not outlive that value. A missing field and one of
// another type both give null.
const std::string* string_field(const json& message, const char* key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::string oversized_message_error() {
  constexpr std::string_view placeholder = "{limit}";
  std::string text(kOversizedMessageText);
  // `replace` throws if the placeholder is not found, so the text must keep "{limit}". It now
  // reads "more than 4194304 bytes".
  return text.replace(text.find(placeholder), placeholder.size(), std::to_string(kMaxRelayMessageBytes));
}

Result<RelayMessage> read_relay_message(std::string_view text) {
  if (text.size() > kMaxRelayMessageBytes) return fail(oversized_message_error());
  auto parsed = parse_page_json(text);
  if (!parsed) return fail(std::string(kMalformedMessage) + ": " + parsed.error());
  const json& message = *parsed;
  if (!message.is_object()) return fail(kMalformedMessage);
  const auto* url = string_field(message, "url");
  const auto* origin = string_field(message, "origin");
  // Required of every kind of message, even "gone", which keeps neither.
  if (url == nullptr || origin == nullptr) return fail(kMalformedMessage);
  const auto top = message.find("top");
  // A "top" that is missing or not a boolean counts as false.
  const bool is_top = top != message.end() && top->is_boolean() && top->get<bool>();

  // The order decides when a message has several of these keys: "poll" wins over "gone", and
  // "gone" over "cmd".
  if (const auto* frame = string_field(message, "poll")) return EventPoll{*frame, *url, *origin, is_top};
  if (const auto* frame = string_field(message, "gone")) return FrameGone{*frame};

  const auto* command = string_field(message, "cmd");
  if (command == nullptr) return fail(kMalformedMessage);
  RelayCall call{*command, RelayCall::Arguments::None, {}, *url, *origin, is_top};
  // "bytes" wins over "args". When neither is a string, the call counts as one without arguments.
  if (const auto* bytes = string_field(message, "bytes")) {
    call.arguments = RelayCall::Arguments::Bytes;
    call.arguments_text = *bytes;
  } else if (const auto* args = string_field(message, "args")) {
    call.arguments = RelayCall::Arguments::Json;
    call.arguments_text = *args;
  }
  return call;
}

Result<Payload> read_call_arguments(const RelayCall& call) {
  switch (call.arguments) {
    case RelayCall::Arguments::None:
      return Payload(json::object());
    case RelayCall::Arguments::Bytes: {
      auto decoded = decode_base64(call.arguments_text);
      if (!decoded) return fail(kMalformedMessage);
      return Payload(std::move(*decoded));
    }
    case RelayCall::Arguments::Json: {
      auto value = parse_page_json(call.arguments_text);
      if (!value) return fail("invalid args for command `" + call.command + "`: " + value.error());
      return Payload(std::move(*value));
    }
  }
  // Reached only by a value outside the three enumerators.
  return fail(kMalformedMessage);
}

}  // namespace quarn::bridge
