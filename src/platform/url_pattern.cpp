/*
 * Turns a literal URL into one pattern per component and compares parsed URLs with it. Both sides
 * come from the same parser, so plain string equality is enough. Parsing widens only the path,
 * query and fragment to "*"; scheme, credentials, host and port are kept as given.
 */
#include "platform/url_pattern.h"

namespace quarn::platform {

namespace {

constexpr std::string_view kAny = "*";

bool component_matches(std::string_view pattern, std::string_view value) { return pattern == kAny || pattern == value; }

}  // namespace

Result<UrlPattern> parse_url_pattern(std::string_view text) {
  // Only literal URLs are supported: refuse rather than read pattern syntax as literal text.
  if (text.find_first_of("*(){}") != std::string_view::npos)
    return fail("invalid URL pattern `" + std::string(text) + "`: pattern syntax is not supported");
  auto url = url::parse_url(text);
  if (!url) return fail("invalid URL pattern `" + std::string(text) + "`: " + url.error());
  UrlPattern pattern;
  pattern.protocol = url->scheme();
  pattern.username = url->username();
  pattern.password = url->password();
  pattern.hostname = url->host().value_or("");
  pattern.port = url->port() ? std::to_string(*url->port()) : "";
  const auto& path = url->path();
  pattern.pathname = path.empty() || path == "/" ? std::string(kAny) : path;
  const auto& query = url->query();
  pattern.search = !query || query->empty() ? std::string(kAny) : *query;
  const auto& fragment = url->fragment();
  pattern.hash = !fragment || fragment->empty() ? std::string(kAny) : *fragment;
  return pattern;
}

// Absent parts become "" here as in parse_url_pattern; with another spelling, a URL without a port
// would not match its own pattern.
bool matches(const UrlPattern& pattern, const url::Url& url) {
  return component_matches(pattern.protocol, url.scheme()) && component_matches(pattern.username, url.username()) &&
         component_matches(pattern.password, url.password()) &&
         component_matches(pattern.hostname, url.host().value_or("")) &&
         component_matches(pattern.port, url.port() ? std::to_string(*url.port()) : "") &&
         component_matches(pattern.pathname, url.path()) &&
         component_matches(pattern.search, url.query().value_or("")) &&
         component_matches(pattern.hash, url.fragment().value_or(""));
}

}  // namespace quarn::platform
