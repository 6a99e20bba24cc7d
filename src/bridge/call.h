#pragma once
// What a command's body gets for one page call, and how it answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/check.h"
#include "common/app.h"

namespace quarn::bridge {

// The call's arguments: a JSON object, or a raw byte payload.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Answers one call exactly once, from any thread. A reply dropped unanswered rejects the
// call, so a page promise can never stay pending.
class Reply {
 public:
  // ok: `json` is the answer; otherwise `json` is the error value (a JSON string).
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit Reply(Sink sink);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) = delete;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve_json(std::string compact_json);
  void reject(const std::string& text);  // sent as a JSON string holding exactly `text`

 private:
  Sink m_sink;
};

struct CommandCall {
  std::string name;
  Payload args;
  AppHandle app;
  Reply reply;
  access::GrantedAccess access;
  std::string webview_label;  // the calling web view's
};

}  // namespace quarn::bridge
