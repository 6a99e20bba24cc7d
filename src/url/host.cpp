/*
 * Turns the host text of a URL into its normal form, or an error. Bracketed text is read as IPv6,
 * and an opaque host is only checked and escaped. Other text is percent-decoded, turned into an
 * ASCII domain and checked for forbidden characters; if its last label then looks like a number,
 * it must parse as IPv4. Both address parsers work out the numbers first and print them afresh, so
 * different spellings of one address give the same text.
 */
#include "url/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/unique_handle.h"
#include "common/utf8.h"
#include "url/percent_encoding.h"

namespace quarn::url {
namespace {

// §3.2 Host miscellaneous: forbidden host and domain code points.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// "%" is barred here but not in an opaque host: a domain has been percent-decoded by now, while an
// opaque host may still carry escapes.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv4: §3.5 Host parsing, the IPv4 number parser and the IPv4 parser; §3.6 serializing ----

// Values this large fail every later check, so saturating keeps the arithmetic safe.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// The prefix picks the base: "0x1F" is 31, "017" is 15, and "08" fails because 8 is no octal
// digit. A bare "0x" counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // From the cap of 2^40 the next step reaches only about 2^44, well within 64 bits.
    value = std::min(value * radix + digit, kSaturated);
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::size_t dot = input.rfind('.');
  std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = input.find('.', start);
    parts.push_back(input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Drops the empty part that a final dot leaves. An empty part elsewhere, as in "1..2", fails as
  // a number below.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return fail("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// ---- IPv6: §3.5 Host parsing, the IPv6 parser; §3.6 Host serializing, the IPv6 serializer ----

Result<std::string> parse_ipv6(std::string_view input) {
  // Pieces start as zero, and those that "::" stands for are never written.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  // The index of the first piece after "::", once one has been seen.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Gives -1 past the end, so looking ahead needs no length checks.
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
  const Error invalid = fail("invalid IPv6 address");

  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid;
    p += 2;
    // "::" takes up one zero piece at least, so the index moves on past it.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return invalid;
    // The colon that ends a piece is consumed further down, so a colon here is the second of a
    // "::". Only one is allowed, since two would leave their lengths open.
    if (at(p) == ':') {
      if (compress) return invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Reads four hex digits at most; a fifth is neither a dot nor a colon and fails below.
    while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + hex_digit_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return invalid;
      // The digits before the dot were read as hex, so go back and read them again as decimal.
      p -= length;
      // The IPv4 tail fills two pieces, so at most six may come before it.
      if (piece > 6) return invalid;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          // Numbers after the first need a dot before them, and nothing may follow the fourth.
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return invalid;
        }
        if (!is_digit(at(p))) return invalid;
        while (is_digit(at(p))) {
          unsigned number = at(p) - '0';
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return invalid;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return invalid;
          ++p;
        }
        // Two numbers share a piece, the first in the high byte: 192.168 gives 192 * 256 + 168 =
        // 0xc0a8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon may not end the address; in a final "::" the second colon is still to be
      // read here.
      if (at(p) == -1) return invalid;
    } else if (at(p) != -1) {
      return invalid;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      // Moves the pieces after "::" to the end, last one first, and brings zeros into their place.
      // "1::2:3" is stored as 1, 0, 2, 3 with `compress` 2 and two swaps, and becomes 1, 0, 0, 0,
      // 0, 0, 2, 3.
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }

  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> zeros_at;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      zeros_at = i;
    }
    i = end == i ? i + 1 : end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (zeros_at && i == *zeros_at) {
      // The piece before the run has already written its colon, so one more completes "::"; at the
      // start both are needed.
      out += i == 0 ? "::" : ":";
      // The loop's own increment takes the last step past the run.
      i += longest - 1;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (address[i] >> shift) & 0xF;
      // Leading zeros are left out, but the last digit is always written, so a zero piece prints
      // as "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- domains: §3.3 IDNA, domain to ASCII ----

using IdnaPtr = UniqueHandle<UIDNA, &uidna_close>;

// UTS #46 ToASCII with CheckHyphens and VerifyDnsLength off, CheckBidi and CheckJoiners on,
// non-transitional processing, UseSTD3ASCIIRules off.
Result<std::string> unicode_domain_to_ascii(const std::string& domain) {
  // Opened once, on the first non-ASCII domain, and shared by later calls. If opening fails, the
  // null handle stays and each later call fails too.
  static const IdnaPtr idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* handle = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return IdnaPtr(U_SUCCESS(status) ? handle : nullptr);
  }();
  // ICU reports these errors whatever the options, so the hyphen and length checks are turned off
  // by masking them out.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // The size limit keeps the casts to int32_t below in range, including the doubled buffer.
  if (!idna || domain.size() > INT32_MAX / 8) return fail("invalid domain");

  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so a second attempt is enough. A result that
    // fills the buffer exactly brings only a warning, which U_FAILURE does not count.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return fail("invalid domain");
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail("invalid domain");
}

Result<std::string> domain_to_ascii(const std::string& domain) {
  // ASCII domains are only lower-cased: labels that start with "xn--" are taken as they are,
  // which is what the conformance data expects.
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return ascii_lowercase(domain);
  }
  return unicode_domain_to_ascii(domain);
}

}  // namespace

// §3.5 Host parsing: the host parser (and, for `is_opaque`, the opaque-host parser).
Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) {
    for (char c : input)
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return fail("forbidden host code point");
    std::string out;
    percent_encode_into(out, input, EncodeSet::C0Control);
    return out;
  }
  // Decoding comes before the checks so that they see the real characters: "a%2Fb" becomes "a/b"
  // and is refused.
  auto ascii = domain_to_ascii(repair_utf8(percent_decode(input)));
  if (!ascii) return ascii.take_error();
  // Empty labels are let through by the mapping, so a host that maps to nothing, such as a lone
  // soft hyphen, is caught here.
  if (ascii->empty()) return fail("invalid domain");
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail("forbidden domain code point");
  // Tested on the mapped text, where full-width digits have already become ASCII ones.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace quarn::url
