#pragma once
// URL parsing after the WHATWG URL Standard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::url {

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

}  // namespace quarn::url
