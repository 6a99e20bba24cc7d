#pragma once
// The page-side scripts compiled in from src/platform/js.
#include <span>
#include <string_view>

namespace quarn::embedded {
std::span<const unsigned char> script_page_api();
std::span<const unsigned char> script_relay();
std::span<const unsigned char> script_opener();
}  // namespace quarn::embedded

namespace quarn::platform::gtk {
inline std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace quarn::platform::gtk
