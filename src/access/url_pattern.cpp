/*
 * Reads a literal URL into one pattern for each of its parts and compares a parsed URL with it
 * part by part. A part matches when it is equal or when its pattern is "*", which parsing stores
 * for an absent path, query or fragment. All parts have to match.
 */
#include "access/url_pattern.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace quarn::access {

namespace {

// Stands for a whole part only; "a*" would be compared literally.
constexpr std::string_view kAny = "*";

bool component_matches(std::string_view pattern, std::string_view value) { return pattern == kAny || pattern == value; }

// The port as the URL serializes it ("" for none), written without allocating: this runs on every call.
bool port_matches(std::string_view pattern, std::optional<std::uint16_t> port) {
  if (!port) return component_matches(pattern, "");
  // The longest port, 65535, has five digits, so the conversion cannot run out of room.
  std::array<char, 8> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), *port).ptr;
  return component_matches(pattern, std::string_view(digits.data(), static_cast<std::size_t>(written - digits.data())));
}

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
  // Unlike the path, a missing port is no wildcard: it stays "" and matches only a URL without
  // one.
  pattern.port = url->port() ? std::to_string(*url->port()) : "";
  const auto& path = url->path();
  // A bare origin covers every path, while "/app" matches exactly "/app" and not "/app/x".
  pattern.pathname = path.empty() || path == "/" ? std::string(kAny) : path;
  const auto& query = url->query();
  pattern.search = !query || query->empty() ? std::string(kAny) : *query;
  const auto& fragment = url->fragment();
  pattern.hash = !fragment || fragment->empty() ? std::string(kAny) : *fragment;
  return pattern;
}

// Absent parts of the URL compare as empty text, so a pattern with a query refuses a URL without
// one.
bool matches(const UrlPattern& pattern, const url::Url& url) {
  return component_matches(pattern.protocol, url.scheme()) && component_matches(pattern.username, url.username()) &&
         component_matches(pattern.password, url.password()) &&
         component_matches(pattern.hostname, url.host().value_or("")) &&
         port_matches(pattern.port, url.port()) &&
         component_matches(pattern.pathname, url.path()) &&
         component_matches(pattern.search, url.query().value_or("")) &&
         component_matches(pattern.hash, url.fragment().value_or(""));
}

}  // namespace quarn::access
