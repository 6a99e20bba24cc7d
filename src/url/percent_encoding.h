#pragma once
// Percent-encoding after the URL Standard: its encode sets, the encoder and the one decoder.
#include <string>
#include <string_view>

namespace quarn::url {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded };

// The value of a hexadecimal digit, or -1.
int hex_digit_value(char c);

// True when `byte` must be percent-encoded in `set`. Bytes of multi-byte UTF-8 sequences always are.
bool needs_encoding(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, percent-encoding each byte that the set lists.
void percent_encode_into(std::string& out, std::string_view input, EncodeSet set);

// Decodes "%XX" escapes; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

// Whether every "%" in `input` starts a "%XX" escape.
bool has_only_whole_escapes(std::string_view input);

}  // namespace quarn::url
