// Arbitrary bytes as a message from a frame's relay, and as a JSON text from a page: reading
// them must neither crash nor throw, and nothing accepted nests deeper than the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/page_json.h"
#include "bridge/relay_message.h"

namespace {

using nlohmann::json;

// Walked with a stack of its own, so that a value that slipped past the limit is reported
// here rather than crashing the walk.
std::size_t depth_of(const json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *current) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

void check_accepted(const json& value) {
  if (depth_of(value) > quarn::bridge::kMaxPageJsonDepth) std::abort();
  // What the bridge does with arguments it accepted: copy them and write them out.
  const json copy = value;
  (void)copy.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = quarn::bridge::parse_page_json(text)) check_accepted(*value);

  auto message = quarn::bridge::read_relay_message(text);
  if (!message) return 0;
  if (const auto* call = std::get_if<quarn::bridge::RelayCall>(&*message)) {
    auto args = quarn::bridge::read_call_arguments(*call);
    if (args) {
      if (const auto* value = std::get_if<json>(&*args)) check_accepted(*value);
    }
  }
  return 0;
}
