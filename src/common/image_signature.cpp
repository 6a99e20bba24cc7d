/*
 * Tells PNG, JPEG and WebP apart by their leading bytes.
 */
#include "common/image_signature.h"

namespace quarn {

const char* image_extension(std::string_view first_bytes) {
  if (first_bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (first_bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
  // Bytes 4 to 7 hold the file's size and are skipped.
  if (first_bytes.size() >= 12 && first_bytes.starts_with("RIFF") && first_bytes.substr(8, 4) == "WEBP") return "webp";
  return nullptr;
}

}  // namespace quarn
