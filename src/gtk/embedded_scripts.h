#pragma once
// The page-side scripts compiled in from src/gtk/js.
#include <span>
#include <string_view>

namespace quarn::embedded {
std::span<const unsigned char> script_page_api();
std::span<const unsigned char> script_relay();
std::span<const unsigned char> script_opener();
std::span<const unsigned char> script_drop_guard();
}  // namespace quarn::embedded

namespace quarn::gtk {
inline std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace quarn::gtk
