/*
 * Turns bytes into "%XX" escapes and back. Encoding looks each byte up in a table of sets computed
 * at compile time, then writes either the byte or its escape. Decoding and the whole-escape check
 * share one test for what counts as an escape, so they agree on malformed ones. Nothing but
 * constant tables is shared, so calls may come in any order.
 */
#include "url/percent_encoding.h"

#include <array>

namespace quarn::url {

namespace {

constexpr int kEncodeSets = 8;

// URL Standard §1.3 Percent-encoded bytes: the encode sets, beyond C0 controls and bytes above
// "~", which every set holds; in the order of EncodeSet.
constexpr std::string_view kSetExtras[kEncodeSets] = {
    "",  // C0 control
    " \"<>`",  // fragment
    " \"#<>",  // query
    " \"#<>'",  // special query
    " \"#<>?^`{}",  // path
    " \"#<>?^`{}/:;=@[\\]|",  // userinfo
    " \"#<>?^`{}/:;=@[\\]|$%&+,",  // component
    " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~",  // application/x-www-form-urlencoded
};

constexpr auto kEncodeTable = [] {
  std::array<std::array<bool, 256>, kEncodeSets> table{};
  for (int set = 0; set < kEncodeSets; ++set)
    for (int c = 0; c < 256; ++c)
      table[set][c] = c < 0x20 || c > 0x7E || kSetExtras[set].find(static_cast<char>(c)) != std::string_view::npos;
  return table;
}();

// Needs `i` inside the input. The length test comes before the digit reads, so "%4" at the end is
// no escape.
bool escape_at(std::string_view input, std::size_t i) {
  return input[i] == '%' && i + 2 < input.size() && hex_digit_value(input[i + 1]) >= 0 &&
         hex_digit_value(input[i + 2]) >= 0;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool needs_encoding(unsigned char byte, EncodeSet set) { return kEncodeTable[static_cast<int>(set)][byte]; }

void percent_encode_into(std::string& out, std::string_view input, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : input) {
    auto byte = static_cast<unsigned char>(c);
    // Only the last two sets list "%", so under the others an escape already in the input is kept
    // as it is.
    if (needs_encoding(byte, set)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

// §1.3: percent-decode a byte sequence.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (escape_at(input, i)) {
      // "%2F" gives 2 * 16 + 15 = 47, the byte "/".
      out += static_cast<char>(hex_digit_value(input[i + 1]) * 16 + hex_digit_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

bool has_only_whole_escapes(std::string_view input) {
  for (std::size_t i = input.find('%'); i != std::string_view::npos; i = input.find('%', i + 3))
    if (!escape_at(input, i)) return false;
  return true;
}

}  // namespace quarn::url
