// Parses arbitrary bytes as a URL, with and without a base, and as form data. Aborts when a
// serialized URL does not read back as itself or form data does not survive a round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace {

using quarn::url::parse_url;
using quarn::url::Url;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_round_trip(const Url& url) {
  auto again = parse_url(url.href());
  check(again.has_value());
  check(again->href() == url.href());
  check(again->origin() == url.origin());
}

void parse_against(std::string_view input, const Url* base) {
  auto url = parse_url(input, base);
  if (url) check_round_trip(*url);
}

const Url& fixed_base(std::string_view text) {
  // Each base is parsed once per process; the fuzzer's own inputs vary the rest.
  static const Url https = *parse_url("https://user:pw@quarn.app:8443/desktop/google?x=1#f");
  static const Url file = *parse_url("file:///C:/a/b");
  static const Url opaque = *parse_url("quarn:auth?ticket=x");
  static const Url path_only = *parse_url("sc:/.//p/q");
  if (text == "file") return file;
  if (text == "opaque") return opaque;
  if (text == "path") return path_only;
  return https;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  parse_against(input, nullptr);
  for (const char* base : {"https", "file", "opaque", "path"}) parse_against(input, &fixed_base(base));

  // "base\ninput": the parser drops newlines, so the split costs the fuzzer nothing.
  if (std::size_t newline = input.find('\n'); newline != std::string_view::npos) {
    auto base = parse_url(input.substr(0, newline));
    if (base) parse_against(input.substr(newline + 1), &*base);
  }

  auto pairs = quarn::url::parse_form_urlencoded(input);
  const std::string form = quarn::url::serialize_form_urlencoded(pairs);
  check(quarn::url::parse_form_urlencoded(form) == pairs);
  check(quarn::url::serialize_form_urlencoded(quarn::url::parse_form_urlencoded(form)) == form);
  return 0;
}
