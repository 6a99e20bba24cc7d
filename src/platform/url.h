#pragma once
// URL parsing after the WHATWG URL Standard, and its application/x-www-form-urlencoded
// parser and serializer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace quarn::platform {

class Url {
 public:
  // The serialized URL.
  [[nodiscard]] const std::string& href() const { return m_href; }
  // The scheme without the ":" ("https").
  [[nodiscard]] const std::string& scheme() const { return m_scheme; }
  [[nodiscard]] const std::string& username() const { return m_username; }
  [[nodiscard]] const std::string& password() const { return m_password; }
  // The serialized host; absent when the URL has none (quarn:auth).
  [[nodiscard]] const std::optional<std::string>& host() const { return m_host; }
  // The port; absent when none is given or it is the scheme's default.
  [[nodiscard]] std::optional<std::uint16_t> port() const { return m_port; }
  // The serialized path ("/desktop", or the opaque path).
  [[nodiscard]] const std::string& path() const { return m_path; }
  // Without the leading "?"/"#"; absent when the URL has none.
  [[nodiscard]] const std::optional<std::string>& query() const { return m_query; }
  [[nodiscard]] const std::optional<std::string>& fragment() const { return m_fragment; }
  // The serialized origin ("https://host:port"), or "null" for an opaque origin.
  [[nodiscard]] std::string origin() const;

 private:
  friend Result<Url> parse_url(std::string_view input, const Url* base);
  std::string m_href;
  std::string m_scheme;
  std::string m_username;
  std::string m_password;
  std::optional<std::string> m_host;
  std::optional<std::uint16_t> m_port;
  std::string m_path;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

// Parses `input` against an optional base URL. Fails with a short description
// ("relative URL without a base", "invalid port number", ...).
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: "+" is a space, percent escapes are decoded
// (invalid UTF-8 becomes U+FFFD).
FormPairs parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace quarn::platform
