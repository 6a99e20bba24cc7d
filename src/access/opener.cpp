#include "access/opener.h"

#include <algorithm>
#include <array>

#include "access/mail_address.h"
#include "common/utf8.h"
#include "url/url.h"

namespace quarn::access {

namespace {

bool is_refused_character(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  const bool bidi_override = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  return control || bidi_override;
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
  if (parsed->scheme() != "mailto") return parsed->href();
  return rebuild_mail_address(parsed->path(), parsed->query().value_or(""));
}

}  // namespace quarn::access
