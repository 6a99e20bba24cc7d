/*
 * Wraps ICU's U8_NEXT in decode_utf8, which the other functions call in a loop or once, carrying
 * their position in `at`.
 */
#include "common/utf8.h"

#include <unicode/utf8.h>

namespace quarn {

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  UChar32 c = 0;
  // U8_NEXT reads the byte at `at` unchecked, so `at` must be below text.size(); malformed input
  // makes `c` negative.
  U8_NEXT(bytes, at, text.size(), c);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

char32_t next_utf8_character(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  if (auto c = decode_utf8(text, at)) return *c;
  // Undoes the longer skip: E2 82 before "A" gives two replacement characters here but one in
  // repair_utf8.
  at = start + 1;
  return kReplacementCharacter;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (!decode_utf8(text, at)) return false;
  return true;
}

std::string repair_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (decode_utf8(text, at))
      out.append(text.substr(start, at - start));
    else
      out += kReplacement;
  }
  return out;
}

}  // namespace quarn
