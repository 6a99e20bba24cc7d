#pragma once
// The one check of an image's signature: whether bytes begin as a PNG, JPEG or WebP file does.
// The fetcher judges answers by it, the asset scheme the files it serves.
#include <cstddef>
#include <string_view>

namespace quarn {

// The most bytes the signature check ever needs: "RIFF" ... "WEBP" ends at byte 12.
inline constexpr std::size_t kSignatureLength = 12;

// "png", "jpg" or "webp" for bytes beginning with that format's signature, else null.
// `first_bytes` is the start of a file: the first kSignatureLength bytes, or the whole file if shorter.
const char* image_extension(std::string_view first_bytes);

}  // namespace quarn
