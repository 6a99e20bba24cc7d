#pragma once
// The pixel size of a PNG, JPEG or WebP image, read from its header: what a comic book archive's
// index lists for each page.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size a whole image file declares, or nothing when it is none of the three formats or its
// header is cut short or malformed.
std::optional<ImageSize> image_size(std::string_view file);

}  // namespace quarn
