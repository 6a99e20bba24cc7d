/*
 * Checks the four identifiers of an ImageRequest in a fixed order and names the first bad one by
 * its JSON key, as in "Invalid host"; the page number is not looked at.
 */
#include "images/validate_request.h"

#include <array>
#include <string_view>
#include <utility>

#include "common/utf8.h"

namespace quarn::images {

namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_valid_identifier(std::string_view value) {
  // Two dots are refused anywhere, so "a..b" fails while "a.b" passes.
  if (value.empty() || value.find_first_of("/\\") != std::string_view::npos || value.find("..") != std::string_view::npos)
    return false;
  // Text that is not UTF-8 cannot name anything safely.
  if (!is_valid_utf8(value)) return false;
  // next_utf8_character moves `at` forward itself, and the check above ensures it reads only whole
  // characters.
  for (std::size_t at = 0; at < value.size();)
    if (is_white_space(next_utf8_character(value, at))) return false;
  return true;
}

}  // namespace

Status validate_request(const ImageRequest& request) {
  // Pointers avoid copying the texts; they stay valid because the request outlives this call.
  const std::array<std::pair<const char*, const std::string*>, 4> identifiers{{
      {"mangaId", &request.manga_id},
      {"host", &request.host},
      {"bucket", &request.bucket},
      {"photosId", &request.photos_id},
  }};
  for (const auto& [key, value] : identifiers)
    if (!is_valid_identifier(*value)) return fail(std::string("Invalid ") + key);
  return {};
}

}  // namespace quarn::images
