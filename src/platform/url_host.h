#pragma once
// Pieces of the URL parser shared by url.cpp and url_host.cpp: percent-encode sets, UTF-8 repair
// and the host parser.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::platform::url_detail {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded };

// True when `byte` must be percent-encoded in `set`. Bytes of multi-byte UTF-8 sequences always are.
bool needs_encoding(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, percent-encoding each byte that the set lists.
void percent_encode_into(std::string& out, std::string_view input, EncodeSet set);

// Decodes "%XX" escapes; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

// Replaces every invalid UTF-8 sequence by U+FFFD the way the Encoding Standard's decoder does,
// so that the result is valid UTF-8.
std::string repair_utf8(std::string_view input);

// The host parser: the serialized host (a domain, "1.2.3.4", "[::1]" or an opaque host).
// `is_opaque` is true for URLs of non-special schemes.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace quarn::platform::url_detail
