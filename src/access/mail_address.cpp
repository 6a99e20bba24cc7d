/*
 * Rebuilds a mail link from its decoded parts, so that the result is written here and not copied
 * from the input. The path goes through the address check first; then the query is cut at each
 * `&`, and the kept fields take either the same address check or a control-character check with
 * full encoding. The first part that fails ends the work with its error, so no half-built link is
 * returned.
 */
#include "access/mail_address.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "url/percent_encoding.h"

namespace quarn::access {

namespace {

constexpr std::string_view kRefusedCharacter =
    "Not allowed to open the URL: it holds control characters or bidirectional overrides";
constexpr std::string_view kRefusedAddress = "Not allowed to open the URL: a mail address is not valid";

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Everything but the unreserved characters (and `extra`) percent-encoded.
std::string encode_all_reserved(std::string_view text, std::string_view extra = {}) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte above 0x7F could turn negative and index
    // outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte) || extra.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      // High half first: `&` is 0x26 and becomes "%26". A multi-byte character is written byte by
      // byte, two escapes for a two-byte one.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool holds_control(std::string_view text, bool line_breaks_allowed) {
  return std::any_of(text.begin(), text.end(), [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (line_breaks_allowed && (c == '\r' || c == '\n' || c == '\t')) return false;
    return byte < 0x20 || byte == 0x7F;
  });
}

// A host name (letters, digits, hyphens, dots; any non-ASCII byte for international names) or an
// address literal in brackets.
bool is_mail_domain(std::string_view domain) {
  if (domain.empty()) return false;
  if (domain.front() == '[' && domain.back() == ']') {
    // One character cannot be both brackets, so the size is at least 2 here and the subtraction
    // cannot wrap. "[]" leaves an empty literal and is refused.
    const std::string_view literal = domain.substr(1, domain.size() - 2);
    return !literal.empty() && literal.find_first_not_of("0123456789abcdefABCDEF:.IPvV") == std::string_view::npos;
  }
  return std::all_of(domain.begin(), domain.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
  });
}

// A comma-separated list of addresses, decoded, checked and encoded anew.
Result<std::string> rebuild_addresses(std::string_view decoded) {
  if (holds_control(decoded, false)) return fail(std::string(kRefusedCharacter));
  std::string rebuilt;
  while (true) {
    const auto comma = decoded.find(',');
    const std::string_view address = decoded.substr(0, comma);
    // Empty pieces are skipped, so "a@b,,c@d" gives "a@b,c@d", and an empty list succeeds with an
    // empty string.
    if (!address.empty()) {
      // The last `@` splits the address, so an earlier one counts as part of the name before it;
      // an empty name is refused.
      const auto at = address.rfind('@');
      if (at == std::string_view::npos || at == 0 || !is_mail_domain(address.substr(at + 1)))
        return fail(std::string(kRefusedAddress));
      if (!rebuilt.empty()) rebuilt += ',';
      rebuilt += encode_all_reserved(address, "@+");
    }
    if (comma == std::string_view::npos) break;
    decoded.remove_prefix(comma + 1);
  }
  return rebuilt;
}

}  // namespace

Result<std::string> rebuild_mail_address(std::string_view path, std::string_view query) {
  static constexpr std::array<std::string_view, 6> kKept = {"to", "cc", "bcc", "subject", "body", "in-reply-to"};
  static constexpr std::array<std::string_view, 3> kAddressFields = {"to", "cc", "bcc"};
  auto addresses = rebuild_addresses(url::percent_decode(path));
  if (!addresses) return addresses.take_error();
  std::string fields;
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view field = query.substr(0, end);
    // Moved on before the field is looked at, so that the `continue` below cannot loop forever.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    const auto equals = field.find('=');
    const std::string name = url::percent_decode(field.substr(0, equals));
    const std::string lower = ascii_lowercase(std::string(name));
    // Other fields are dropped without an error.
    if (std::find(kKept.begin(), kKept.end(), lower) == kKept.end()) continue;
    const std::string value =
        url::percent_decode(equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1));
    std::string written;
    if (std::find(kAddressFields.begin(), kAddressFields.end(), lower) != kAddressFields.end()) {
      auto rebuilt = rebuild_addresses(value);
      if (!rebuilt) return rebuilt.take_error();
      written = std::move(*rebuilt);
    } else {
      if (holds_control(value, lower == "body")) return fail(std::string(kRefusedCharacter));
      written = encode_all_reserved(value);
    }
    // The name keeps the case it came in and needs no encoding, as it equals a kept name but for
    // case. "Subject=a%26b&x=1" ends as "?Subject=a%26b".
    fields += (fields.empty() ? "?" : "&") + name;
    if (equals != std::string_view::npos) fields += "=" + written;
  }
  return "mailto:" + *addresses + fields;
}

}  // namespace quarn::access
