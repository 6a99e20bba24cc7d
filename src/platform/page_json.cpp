#include "platform/page_json.h"

#include <algorithm>
#include <string>

namespace quarn::platform {

namespace {

// The deepest nesting of arrays and objects, counted without parsing; brackets inside strings
// do not count. Stops as soon as the limit is passed.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size() && deepest <= kMaxPageJsonDepth; ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<nlohmann::json> parse_page_json(std::string_view text) {
  if (nesting_depth(text) > kMaxPageJsonDepth)
    return fail("JSON nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

}  // namespace quarn::platform
