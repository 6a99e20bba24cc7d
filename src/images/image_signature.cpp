/*
 * Recognises PNG, JPEG and WebP by their leading bytes, gathered across pieces until the signature
 * is complete.
 */
#include "images/image_signature.h"

#include <algorithm>

namespace quarn::images {

const char* image_extension(std::string_view first_bytes) {
  if (first_bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (first_bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
  // Bytes 4 to 7 hold the RIFF size and are skipped; the length test comes first so that substr
  // stays in range.
  if (first_bytes.size() >= 12 && first_bytes.starts_with("RIFF") && first_bytes.substr(8, 4) == "WEBP") return "webp";
  return nullptr;
}

bool is_image_type(std::string_view content_type) {
  return content_type.size() >= 6 && content_type.starts_with("image/");
}

// Once the head is full this answers 0, leaving the piece whole for the caller.
std::size_t SignatureCheck::take(std::string_view piece) {
  const std::size_t taken = std::min(piece.size(), kSignatureLength - m_head.size());
  m_head.append(piece.substr(0, taken));
  return taken;
}

}  // namespace quarn::images
