#pragma once
// Whether an answer is really a PNG, JPEG or WebP image: its type and its first bytes.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/image_signature.h"

namespace quarn::images {

// A Content-Type that is at least "image/" (case-sensitive; parameters do not matter).
bool is_image_type(std::string_view content_type);

// Holds the first bytes of a body as it arrives, just until the signature can be judged.
class SignatureCheck {
 public:
  // Takes what it still needs of `piece`; answers how many bytes of it were taken.
  std::size_t take(std::string_view piece);
  // Enough bytes have arrived to judge, whatever follows.
  [[nodiscard]] bool complete() const { return m_head.size() == kSignatureLength; }
  // The judgement on the bytes held so far (call at the end of the body if not complete()).
  [[nodiscard]] const char* extension() const { return image_extension(m_head); }
  [[nodiscard]] std::string_view held() const { return m_head; }

 private:
  std::string m_head;
};

}  // namespace quarn::images
