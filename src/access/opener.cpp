#include "access/opener.h"

#include <algorithm>
#include <array>

#include "access/mail_address.h"
#include "common/utf8.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace quarn::access {

namespace {

bool is_refused_character(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  const bool bidi_override = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  return control || bidi_override;
}

// A telephone number as RFC 3966 writes one: digits, letters for its parameters and separators.
bool is_phone_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("+-.()*#;=, ").find(c) != std::string_view::npos;
}

// `tel:` + the number alone, decoded: no query or fragment for the handler to read as a field,
// no character a number does not hold.
Result<std::string> rebuild_phone_address(std::string_view path) {
  const std::string number = url::percent_decode(path);
  for (std::size_t at = 0; at < number.size();) {
    if (is_refused_character(next_utf8_character(number, at)))
      return fail("Not allowed to open the URL: it holds control characters or bidirectional overrides");
  }
  if (number.empty() || !std::all_of(number.begin(), number.end(), is_phone_character))
    return fail("Not allowed to open the URL: a telephone number is not valid");
  return "tel:" + number;
}

}  // namespace

Result<std::string> openable_url(std::string_view address) {
  for (std::size_t at = 0; at < address.size();) {
    if (is_refused_character(next_utf8_character(address, at)))
      return fail("Not allowed to open the URL: it holds control characters or bidirectional overrides");
  }
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  auto parsed = url::parse_url(address);
  if (!parsed || std::find(kAllowed.begin(), kAllowed.end(), parsed->scheme()) == kAllowed.end())
    return fail("Not allowed to open the URL: only http, https, mailto and tel addresses can be opened");
  if (parsed->scheme() == "tel") return rebuild_phone_address(parsed->path());
  if (parsed->scheme() != "mailto") return parsed->href();
  return rebuild_mail_address(parsed->path(), parsed->query().value_or(""));
}

}  // namespace quarn::access
