/*
 * Converts between form-encoded text and name and value pairs, keeping their order and any
 * duplicates. Parsing splits on the raw separators before it decodes, so an escaped "&" or "="
 * stays part of its text.
 */
#include "url/form_urlencoded.h"

#include "common/utf8.h"
#include "url/percent_encoding.h"

namespace quarn::url {

// URL Standard §5.1 application/x-www-form-urlencoded parsing.
FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t amp = input.find('&', start);
    if (amp == std::string_view::npos) amp = input.size();
    std::string_view sequence = input.substr(start, amp - start);
    // At the end of the input this steps past its size, which ends the loop.
    start = amp + 1;
    if (sequence.empty()) continue;
    std::size_t eq = sequence.find('=');
    // Without "=", `eq` is npos and the whole sequence becomes the name, with an empty value.
    std::string name(sequence.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1));
    for (std::string* part : {&name, &value}) {
      // Plus signs are replaced before decoding, or an escaped plus would turn into a space:
      // "a+b%2B" gives "a b+".
      for (char& c : *part)
        if (c == '+') c = ' ';
      *part = repair_utf8(percent_decode(*part));
    }
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

// URL Standard §5.2 application/x-www-form-urlencoded serializing.
std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  bool first = true;
  auto encode = [&out](const std::string& text) {
    for (char c : text) {
      if (c == ' ')
        out += '+';
      else
        percent_encode_into(out, std::string_view(&c, 1), EncodeSet::FormUrlencoded);
    }
  };
  for (const auto& [name, value] : pairs) {
    if (!first) out += '&';
    first = false;
    encode(name);
    out += '=';
    encode(value);
  }
  return out;
}

}  // namespace quarn::url
