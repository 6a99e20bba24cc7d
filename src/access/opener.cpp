#include "access/opener.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"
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

// The query of a mail address without the fields a mail link does not need. Field names are
// compared decoded and in any case, as mail clients read them; kept fields stay as they were.
std::string mail_fields(std::string_view query) {
  static constexpr std::array<std::string_view, 6> kKept = {"to", "cc", "bcc", "subject", "body", "in-reply-to"};
  std::string kept;
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view field = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    const std::string name = ascii_lowercase(url::percent_decode(field.substr(0, field.find('='))));
    if (std::find(kKept.begin(), kKept.end(), name) == kKept.end()) continue;
    if (!kept.empty()) kept += '&';
    kept += field;
  }
  return kept;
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

  std::string mail = "mailto:" + parsed->path();
  if (const std::string fields = mail_fields(parsed->query().value_or("")); !fields.empty()) mail += "?" + fields;
  if (parsed->fragment()) mail += "#" + *parsed->fragment();
  return mail;
}

}  // namespace quarn::access
