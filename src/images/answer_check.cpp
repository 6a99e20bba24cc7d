/*
 * Screens an answer by its declared type and collects its leading bytes.
 */
#include "images/answer_check.h"

#include <algorithm>

namespace quarn::images {

bool is_image_type(std::string_view content_type) {
  return content_type.size() >= 6 && content_type.starts_with("image/");
}

std::size_t SignatureCheck::take(std::string_view piece) {
  // Zero once kSignatureLength bytes are held, so m_head never outgrows it.
  const std::size_t taken = std::min(piece.size(), kSignatureLength - m_head.size());
  m_head.append(piece.substr(0, taken));
  return taken;
}

}  // namespace quarn::images
