#pragma once
// The front-end files compiled into the program, served under the app's own scheme.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::config {

struct EmbeddedAsset {
  std::string key;                        // "/index.html"
  std::span<const unsigned char> brotli;  // stored compressed
};

struct ServedAsset {
  std::string bytes;
  std::string mime_type;
};

// The decompressed asset stored under `path` ("/index.html"; "/" means it too), or nothing.
std::optional<ServedAsset> find_embedded_asset(const std::vector<EmbeddedAsset>& assets, std::string_view path);

}  // namespace quarn::config
