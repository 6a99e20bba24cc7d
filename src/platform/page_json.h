#pragma once
// Every JSON text that comes from a page is read here, with a limit on nesting: the code that
// copies, walks and writes a value recurses once per level, so a deeper text is refused
// before it is parsed.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quarn::platform {

inline constexpr std::size_t kMaxPageJsonDepth = 256;

// The parsed value, or "JSON nested deeper than 256 levels", or the parser's description.
Result<nlohmann::json> parse_page_json(std::string_view text);

}  // namespace quarn::platform
