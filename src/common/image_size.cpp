/*
 * Picks a format by the file's signature, then reads width and height at the places that format's
 * header keeps them. The byte helpers do not check bounds, so each reader tests the length first.
 */
#include "common/image_size.h"

#include <cstddef>

namespace quarn {

namespace {

// Without the cast, a byte such as 0xFF could be negative as a `char` and widen to 0xFFFFFFFF.
std::uint32_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | byte_at(bytes, at + i);
  return value;
}

// Starts from the last byte, the highest: 2C 01 gives 0x012C, or 300.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i) value = (value << 8) | byte_at(bytes, at + i - 1);
  return value;
}

std::optional<ImageSize> sized(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{width, height};
}

// The signature, then the IHDR chunk, which must come first.
std::optional<ImageSize> png_size(std::string_view file) {
  // 24 bytes reach just past the height, which takes bytes 20 to 23.
  if (file.size() < 24 || file.substr(12, 4) != "IHDR") return std::nullopt;
  return sized(big_endian(file, 16, 4), big_endian(file, 20, 4));
}

// The markers up to the first start-of-frame, which holds the size; every marker before it but
// the stand-alone ones carries its length.
std::optional<ImageSize> jpeg_size(std::string_view file) {
  std::size_t at = 2;
  while (at + 4 <= file.size()) {
    if (byte_at(file, at) != 0xFF) return std::nullopt;
    const std::uint32_t marker = byte_at(file, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers have no length field; reading one would send the walk astray.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = big_endian(file, at + 2, 2);
    // The length counts its own two bytes, so less than 2 is malformed.
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie in the range but do not start a frame.
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      if (at + 9 > file.size()) return std::nullopt;
      // The height comes before the width in the file.
      return sized(big_endian(file, at + 7, 2), big_endian(file, at + 5, 2));
    }
    // A segment at 2 with length 16 puts the next marker at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

// "RIFF" size "WEBP", then the first chunk: lossy (VP8), lossless (VP8L) or extended (VP8X).
std::optional<ImageSize> webp_size(std::string_view file) {
  if (file.size() < 30) return std::nullopt;
  const std::string_view chunk = file.substr(12, 4);
  if (chunk == "VP8 ") {
    if (big_endian(file, 23, 3) != 0x9D012A) return std::nullopt;  // the key frame's start code
    // The size takes the low 14 bits; the upper two are a scaling hint.
    return sized(little_endian(file, 26, 2) & 0x3FFF, little_endian(file, 28, 2) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (byte_at(file, 20) != 0x2F) return std::nullopt;
    const std::uint32_t bits = little_endian(file, 21, 4);
    // Both sizes are stored less one, in 14 bits each, so 0 means 1.
    return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") return sized(little_endian(file, 24, 3) + 1, little_endian(file, 27, 3) + 1);
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> image_size(std::string_view file) {
  if (file.starts_with("\x89PNG\r\n\x1A\n")) return png_size(file);
  if (file.starts_with("\xFF\xD8\xFF")) return jpeg_size(file);
  if (file.size() >= 12 && file.starts_with("RIFF") && file.substr(8, 4) == "WEBP") return webp_size(file);
  return std::nullopt;
}

}  // namespace quarn
