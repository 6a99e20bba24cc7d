#pragma once
// Unicode character properties (from ICU) and the UTF-8 decoding the rest of the code needs.
#include <cstddef>
#include <string_view>

namespace quarn::platform {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Alphabetic, or a number of general category Nd, Nl or No: a letter or digit of any script.
bool is_unicode_alphanumeric(char32_t c);

// Decodes the character that starts at `at` and moves `at` past it. A malformed sequence
// (bad lead or continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short)
// gives U+FFFD and moves one byte on, so every bad byte becomes one replacement character.
char32_t next_utf8_character(std::string_view text, std::size_t& at);

bool is_valid_utf8(std::string_view text);

}  // namespace quarn::platform
