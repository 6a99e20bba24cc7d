#pragma once
// The one UTF-8 decoder. A malformed sequence is judged as the Encoding Standard's decoder
// judges it: its maximal well-formed prefix ("maximal subpart") is one error.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the character that starts at `at` and moves `at` past it. A malformed sequence
// gives nothing and moves `at` past its maximal subpart.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& at);

// As decode_utf8, but a malformed sequence gives U+FFFD and moves one byte on, so every bad
// byte becomes one replacement character.
char32_t next_utf8_character(std::string_view text, std::size_t& at);

bool is_valid_utf8(std::string_view text);

// Replaces every malformed sequence by U+FFFD (one per maximal subpart), so that the result is
// valid UTF-8.
std::string repair_utf8(std::string_view text);

}  // namespace quarn
