#include <array>
#include <string_view>
#include <utility>

#include "images/requests.h"

namespace quarn::images {

namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character at `at`; false on a malformed sequence.
bool next_character(std::string_view text, std::size_t& at, char32_t& out) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    at += 1;
    return true;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, out = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, out = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, out = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (at + length > text.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return false;
    out = (out << 6) | (byte & 0x3F);
  }
  if (out < minimum || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return false;
  at += length;
  return true;
}

bool is_valid_identifier(std::string_view value) {
  if (value.empty() || value.find_first_of("/\\") != std::string_view::npos || value.find("..") != std::string_view::npos)
    return false;
  for (std::size_t at = 0; at < value.size();) {
    char32_t c = 0;
    // Text that is not UTF-8 cannot name anything safely.
    if (!next_character(value, at, c) || is_white_space(c)) return false;
  }
  return true;
}

}  // namespace

Status validate_request(const ImageRequest& request) {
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
