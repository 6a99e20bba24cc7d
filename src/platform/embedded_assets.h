#pragma once
// The front-end files compiled into the program, served under the app's own scheme.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/context.h"

namespace quarn::platform {

struct ServedAsset {
  std::string bytes;
  std::string mime_type;
};

// The decompressed asset stored under `path` ("/index.html"; "/" means it too), or nothing.
std::optional<ServedAsset> find_embedded_asset(const std::vector<config::EmbeddedAsset>& assets, std::string_view path);

}  // namespace quarn::platform
