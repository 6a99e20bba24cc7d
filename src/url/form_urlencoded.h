#pragma once
// application/x-www-form-urlencoded, after the URL Standard.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The parser: "+" is a space, percent escapes are decoded
// (invalid UTF-8 becomes U+FFFD).
FormPairs parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace quarn::url
