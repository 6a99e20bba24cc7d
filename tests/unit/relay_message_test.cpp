// What the program reads from the relay: the message, its arguments and the nesting limit on
// every JSON text a page sends.
#include <gtest/gtest.h>

#include <string>

#include "bridge/page_json.h"
#include "bridge/relay_message.h"

namespace quarn::bridge {
namespace {

// `inner` inside `depth` arrays, or objects when `open` says so.
std::string nested(std::size_t depth, const std::string& inner = "0", const std::string& open = "[",
                   const std::string& close = "]") {
  // Depth counts only the levels added here, so levels in the inner text come on top: nested(128,
  // objects(128)) is 256 deep. The brackets are repeated as given, with no check that they match.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// objects(2) gives {"a":{"a":0}}.
std::string objects(std::size_t depth) { return nested(depth, "0", R"({"a":)", "}"); }

// Arrays and objects share one count: 128 of each pass, while 128 arrays around 129 objects make
// 257 and fail. The unclosed text is reported as too deep and not as broken JSON, so the limit
// takes effect before the end of the text is found missing. Closing brackets at the start are a
// plain parse error.
TEST(PageJson, RefusesNestingBeyondTheLimitWhateverTheBrackets) {
  const std::string too_deep = "JSON nested deeper than 256 levels";
  struct Case {
    std::string what;
    std::string text;
    // Left empty when a parse error is expected.
    std::string outcome;  // the value written back, or the error
  } cases[] = {
      {"at the limit", nested(256), nested(256)},
      {"objects at the limit", objects(256), objects(256)},
      {"mixed at the limit", nested(128, objects(128)), nested(128, objects(128))},
      {"one more", nested(257), too_deep},
      {"mixed, one more", nested(128, objects(129)), too_deep},
      {"one level too deep among shallow ones", "[" + nested(10) + "," + nested(256) + "," + nested(3) + "]", too_deep},
      {"far beyond", nested(60000), too_deep},
      {"unclosed", std::string(100000, '['), too_deep},
      // Brackets inside strings, escaped quotes included, are text.
      {"brackets in strings", R"(["[[[[", "\"[[[[", {"{{{{": "}}}}"}])", R"(["[[[[","\"[[[[",{"{{{{":"}}}}"}])"},
      {"string of brackets", "\"" + std::string(1000, '[') + "\"", "\"" + std::string(1000, '[') + "\""},
      {"closing first", "]]]]" + nested(3), ""},
      {"not JSON", "{\"a\":", ""},
  };
  for (const auto& item : cases) {
    auto value = parse_page_json(item.text);
    if (item.outcome.empty()) {
      ASSERT_FALSE(value) << item.what;
      // Only the start is compared, as the rest of the message is the JSON library's own wording.
      EXPECT_TRUE(value.error().starts_with("[json.exception.parse_error")) << item.what << ": " << value.error();
    } else {
      // The value is written back without spaces, so the expected texts are in compact form even
      // where the input is not.
      EXPECT_EQ(value ? value->dump() : value.error(), item.outcome) << item.what;
    }
  }
}

// Arguments travel as JSON text inside a JSON string and are parsed in a second step, with the
// nesting limit applied again and the command named in the error. Absent arguments, or arguments
// that are no text, read as an empty object. In the largest case the fixed text takes 48 bytes, 44
// before the spaces and 4 after, so the message is exactly at the limit. One byte more is refused
// for its size even though it consists of brackets, so size is checked before nesting.
TEST(RelayMessage, ReadsCallsAndPollsAndRefusesWhatTheRelayNeverSends) {
  struct Case {
    std::string what;
    std::string text;
    // An outcome that ends in "parse_error" is only the beginning of the expected text.
    std::string outcome;  // a summary of what was read, or the error
  } cases[] = {
      {"call", R"({"cmd":"app_version","args":"{\"a\":[1]}","url":"https://s/x","origin":"https://s","top":true})",
       "call app_version {\"a\":[1]} https://s/x https://s"},
      {"call without args", R"({"cmd":"app_version","url":"u","origin":"null"})", "call app_version {} u null"},
      {"args that are no text", R"({"cmd":"c","args":[[1]],"url":"u","origin":"o"})", "call c {} u o"},
      {"bytes", R"({"cmd":"c","bytes":"AQID/w==","url":"u","origin":"o"})", "call c bytes 1,2,3,255 u o"},
      {"bytes, one pad", R"({"cmd":"c","bytes":"AQI=","url":"u","origin":"o"})", "call c bytes 1,2 u o"},
      {"no bytes", R"({"cmd":"c","bytes":"","url":"u","origin":"o"})", "call c bytes  u o"},
      {"poll", R"({"poll":"f1","url":"https://s/x","origin":"https://s"})", "poll f1 https://s/x https://s"},
      {"bad base64", R"({"cmd":"c","bytes":"AQI","url":"u","origin":"o"})", "malformed bridge message"},
      {"base64 with a gap", R"({"cmd":"c","bytes":"AQ I","url":"u","origin":"o"})", "malformed bridge message"},
      {"pad inside", R"({"cmd":"c","bytes":"A=ID","url":"u","origin":"o"})", "malformed bridge message"},
      {"no origin", R"({"cmd":"app_version","url":"https://s/x"})", "malformed bridge message"},
      {"origin not text", R"({"cmd":"app_version","url":"u","origin":null})", "malformed bridge message"},
      {"poll without origin", R"({"poll":"f1","url":"u"})", "malformed bridge message"},
      {"no url", R"({"cmd":"app_version","origin":"o"})", "malformed bridge message"},
      {"no command", R"({"url":"u","origin":"o"})", "malformed bridge message"},
      {"command not text", R"({"cmd":1,"url":"u","origin":"o"})", "malformed bridge message"},
      {"array", R"(["cmd","url","origin"])", "malformed bridge message"},
      {"not JSON", "{", "malformed bridge message: [json.exception.parse_error"},
      {"deep message", R"({"cmd":"c","url":"u","origin":"o","x":)" + nested(300) + "}",
       "malformed bridge message: JSON nested deeper than 256 levels"},
      {"deep args", R"({"cmd":"plugin:event|emit","url":"u","origin":"o","args":")" + nested(60000) + "\"}",
       "invalid args for command `plugin:event|emit`: JSON nested deeper than 256 levels"},
      {"args not JSON", R"({"cmd":"c","url":"u","origin":"o","args":"{"})",
       "invalid args for command `c`: [json.exception.parse_error"},
      {"gone", R"({"gone":"f1","url":"u","origin":"o"})", "gone f1"},
      {"at the size limit", R"({"cmd":"c","url":"u","origin":"o","args":"\")" + std::string(kMaxRelayMessageBytes - 48, ' ') +
                                 R"(\""})",
       "call c \"" + std::string(kMaxRelayMessageBytes - 48, ' ') + "\" u o"},
      {"one byte past it, whatever it holds", std::string(kMaxRelayMessageBytes + 1, '['),
       "Bridge message too large: more than 4194304 bytes"},
  };
  for (const auto& item : cases) {
    auto message = read_relay_message(item.text);
    std::string seen;
    if (!message) {
      seen = message.error();
    } else if (const auto* call = std::get_if<RelayCall>(&*message)) {
      // Reading the message does not read the arguments, so a call with broken arguments is still
      // a call here and fails only at this step.
      auto payload = read_call_arguments(*call);
      std::string args;
      if (!payload) {
        // Kept as the outcome, since the summary further down is written only when the arguments
        // were read.
        seen = payload.error();
      } else if (const auto* json = std::get_if<nlohmann::json>(&*payload)) {
        args = json->dump();
      } else {
        // These are six characters, so the size check in the loop leaves out the comma before the
        // first byte: 1 and 2 give "bytes 1,2". With no bytes the trailing space stays, which is
        // why that case expects two spaces.
        args = "bytes ";
        for (auto byte : std::get<std::vector<std::uint8_t>>(*payload))
          args += (args.size() > 6 ? "," : "") + std::to_string(byte);
      }
      if (payload) seen = "call " + call->command + " " + args + " " + call->frame_url + " " + call->frame_origin;
    } else if (const auto* gone = std::get_if<FrameGone>(&*message)) {
      seen = "gone " + gone->frame;
    } else {
      // The one kind left after calls and gone frames; std::get throws if the message holds
      // something else.
      const auto& poll = std::get<EventPoll>(*message);
      seen = "poll " + poll.frame + " " + poll.frame_url + " " + poll.frame_origin;
    }
    // The library's message goes on after this word, so these cases compare the beginning and the
    // others the whole text.
    if (item.outcome.ends_with("parse_error")) EXPECT_TRUE(seen.starts_with(item.outcome)) << item.what << ": " << seen;
    else EXPECT_EQ(seen, item.outcome) << item.what;
  }
}

}  // namespace
}  // namespace quarn::bridge
