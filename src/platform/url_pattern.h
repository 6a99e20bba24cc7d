#pragma once
// URL patterns for the remote origins of the access rules.
#include <string>
#include <string_view>

#include "common/result.h"
#include "url/url.h"

namespace quarn::platform {

// One pattern per URL component: "*" matches any value, any other text exactly that value
// (as the URL parser serializes it; "" for a missing part or the scheme's default port).
struct UrlPattern {
  std::string protocol;
  std::string username;
  std::string password;
  std::string hostname;
  std::string port;
  std::string pathname;
  std::string search;
  std::string hash;
};

// Reads a URL such as an origin into a pattern, widened so that a missing or empty search
// or hash, and a missing, empty or "/" path, match anything: a bare origin matches every
// page of that origin. Pattern syntax (wildcards, groups) is not accepted in the text.
Result<UrlPattern> parse_url_pattern(std::string_view text);

[[nodiscard]] bool matches(const UrlPattern& pattern, const url::Url& url);

}  // namespace quarn::platform
