#include "access/opener.h"

#include <array>
#include <cctype>
#include <string_view>

namespace quarn::access {

Status check_openable_url(const std::string& url) {
  std::string_view text = url;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  const auto colon = text.find(':');
  std::string scheme;
  if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]))) {
    for (char c : text.substr(0, colon)) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) {
        scheme.clear();
        break;
      }
      scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  for (auto allowed : kAllowed)
    if (scheme == allowed) return {};
  return fail("Not allowed to open the URL: only http, https, mailto and tel addresses can be opened");
}

}  // namespace quarn::access
