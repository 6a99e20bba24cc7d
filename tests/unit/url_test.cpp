/*
 * Checks the URL parser and the form-encoded parser and serializer, first against a JSON
 * conformance file and then against small tables written here. The conformance text has its lone
 * surrogates replaced, is parsed, and is split by one predicate between two tests that run the
 * same field-by-field comparison. The tables cover what that comparison doesn't show: the wording
 * of errors, the difference between an absent and an empty part, and how form pairs survive a
 * round trip.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/source_paths.h"
#include "url/form_urlencoded.h"

namespace quarn::url {
namespace {

// The web platform's URL conformance data (see tests/data/README.md).
const std::string kConformanceData = quarn::testing::source_dir() + "/tests/data/urltestdata.json";

// The data holds lone surrogates (\uD800) that a JSON parser refuses; a URL parser is handed such text
// with each of them replaced by U+FFFD, so do that before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&text](std::size_t i, unsigned low, unsigned high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    unsigned value = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    return value >= low && value <= high;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out.append(text, i, 12);
      i += 11;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);  // any other escape, "\\" included
      ++i;
    }
  }
  return out;
}

// Empty only when the file can't be opened, which the tests report with its path. Text that isn't
// JSON makes the parse throw instead.
std::optional<nlohmann::json> load_conformance_cases() {
  std::ifstream file(kConformanceData);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

// Divides the cases between the two conformance tests: one takes those that pass this filter, the
// other the rest, so no object case is checked twice or left out. The bytes are read as unsigned
// char because a signed char is never 0x80 or more, and non-ASCII input would slip through.
bool must_pass(const nlohmann::json& test) {
  const auto& base = test["base"];
  if (!base.is_null() && base != "about:blank") return false;
  for (unsigned char c : test["input"].get<std::string>())
    if (c >= 0x80) return false;
  return true;
}

// Compares one case as the data states it; an empty answer means it passes.
std::string check_case(const nlohmann::json& test) {
  const std::string input = test["input"].get<std::string>();
  // The outer optional tells a case without a base from one whose base was given but failed to
  // parse. In the second situation url stays empty and the case counts as a failure to parse, just
  // as if the input itself had been refused.
  std::optional<Result<Url>> base;
  if (!test["base"].is_null()) base = parse_url(test["base"].get<std::string>());
  std::optional<Result<Url>> url;
  if (!base || *base) url = parse_url(input, base ? &base->value() : nullptr);

  const bool expect_failure = test.value("failure", false);
  if (!url || !*url) return expect_failure ? "" : input + ": failed to parse";
  if (expect_failure) return input + ": parsed as " + (*url)->href() + " but should fail";

  const Url& u = **url;
  const std::string port = u.port() ? std::to_string(*u.port()) : "";
  // The left side uses the data's names, and the right side adds the punctuation the accessors
  // leave out, such as the colon after the scheme. An empty query and an absent one both come out
  // as "", so this comparison can't tell them apart; href can.
  const std::vector<std::pair<const char*, std::string>> fields = {
      {"href", u.href()},
      {"protocol", u.scheme() + ":"},
      {"username", u.username()},
      {"password", u.password()},
      {"host", u.host() ? *u.host() + (port.empty() ? "" : ":" + port) : ""},
      {"hostname", u.host().value_or("")},
      {"port", port},
      {"pathname", u.path()},
      {"search", u.query().value_or("").empty() ? "" : "?" + *u.query()},
      {"hash", u.fragment().value_or("").empty() ? "" : "#" + *u.fragment()},
      {"origin", u.origin()},
  };
  std::string problems;
  for (const auto& [name, actual] : fields) {
    // A field the case doesn't state is skipped rather than expected to be empty. Mismatches are
    // gathered one per line, so a single run shows every wrong field of a case.
    if (!test.contains(name)) continue;
    const std::string expected = test[name].get<std::string>();
    if (actual != expected) problems += input + ": " + name + " is '" + actual + "', expected '" + expected + "'\n";
  }
  return problems;
}

TEST(UrlConformance, CasesWithoutBaseAndAsciiInputAllPass) {
  auto cases = load_conformance_cases();
  ASSERT_TRUE(cases) << "no conformance data at " << kConformanceData;
  // Counted so that the test can't pass by comparing nothing, should the filter or the data
  // change.
  int checked = 0;
  for (const auto& test : *cases) {
    // The object check must come first, since must_pass looks up members by key and a plain string
    // in the array has none.
    if (!test.is_object() || !must_pass(test)) continue;
    ++checked;
    std::string problems = check_case(test);
    EXPECT_EQ(problems, "");
  }
  EXPECT_GT(checked, 0);
}

// The cases of the data outside the set above (a base other than about:blank, or input beyond
// ASCII) that this parser is known to get wrong, as {input, base}: none at present. A case that
// starts to fail must be looked at, and a listed one that starts to pass comes off the list.
const std::vector<std::pair<std::string, std::string>> kExpectedToFail = {};

TEST(UrlConformance, OtherCasesFailOnlyWhereExpected) {
  auto cases = load_conformance_cases();
  ASSERT_TRUE(cases) << "no conformance data at " << kConformanceData;
  int checked = 0;
  for (const auto& test : *cases) {
    if (!test.is_object() || must_pass(test)) continue;
    ++checked;
    // A null base is written as an empty string in the key, so an entry in the list for a case
    // without a base needs "" as its second part.
    const std::pair<std::string, std::string> key{test["input"].get<std::string>(),
                                                  test["base"].is_null() ? "" : test["base"].get<std::string>()};
    const bool expected_to_fail =
        std::find(kExpectedToFail.begin(), kExpectedToFail.end(), key) != kExpectedToFail.end();
    const std::string problems = check_case(test);
    if (expected_to_fail)
      EXPECT_NE(problems, "") << key.first << " against " << key.second << " passes now: take it off the list";
    else
      EXPECT_EQ(problems, "") << "against " << key.second;
  }
  EXPECT_GT(checked, 0);
}

// What one address should parse into. An empty optional means the part is absent, which differs
// from present but empty; the scheme is held without its colon and the query without its question
// mark. There is no field for the fragment, so only href shows it.
struct UrlCase {
  const char* input;
  const char* href;
  const char* scheme;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  const char* path;
  std::optional<std::string> query;
  const char* origin;
};

TEST(ParseUrl, DeepLinksAndImageAddresses) {
  const UrlCase cases[] = {
      // The scheme is lower-cased; the host of a non-special scheme keeps its case.
      {"QUARN://auth?ticket=abc", "quarn://auth?ticket=abc", "quarn", "auth", {}, "", "ticket=abc", "null"},
      {"quarn://AUTH", "quarn://AUTH", "quarn", "AUTH", {}, "", {}, "null"},
      {"quarn://auth/extra/path?ticket=a%20b+c", "quarn://auth/extra/path?ticket=a%20b+c", "quarn", "auth", {},
       "/extra/path", "ticket=a%20b+c", "null"},
      // Without "//" there is no host, only an opaque path.
      {"quarn:auth?ticket=x", "quarn:auth?ticket=x", "quarn", {}, {}, "auth", "ticket=x", "null"},
      {"https://cdn1/b7/p9/5.webp", "https://cdn1/b7/p9/5.webp", "https", "cdn1", {}, "/b7/p9/5.webp", {},
       "https://cdn1"},
      {"https://127.0.0.1:8443/b/p/1.jpg", "https://127.0.0.1:8443/b/p/1.jpg", "https", "127.0.0.1", 8443,
       "/b/p/1.jpg", {}, "https://127.0.0.1:8443"},
      {" HTTPS://Quarn.App:443/desktop?desktop=1\n", "https://quarn.app/desktop?desktop=1", "https", "quarn.app", {},
       "/desktop", "desktop=1", "https://quarn.app"},
      // Invalid UTF-8 is read as U+FFFD, so the result is always valid UTF-8.
      {"https://x/\xFF?\xC3#\xE2\x82", "https://x/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD", "https", "x", {}, "/%EF%BF%BD",
       "%EF%BF%BD", "https://x"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(ParseUrl, FailuresSayWhy) {
  // The message is checked as well as the failure, so rewording an error means changing this
  // table. 65536 is one above the highest port, and 256 is one above the highest value of an IPv4
  // part.
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"auth?ticket=x", "relative URL without a base"},
      {"https://x:65536/", "invalid port number"},
      {"https://x:8a/", "invalid port number"},
      {"https://?x", "host missing"},
      {"https://user@/", "host missing"},
      {"https://exa mple/", "forbidden domain code point"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
  };
  for (const auto& [input, error] : cases) {
    auto url = parse_url(input);
    // The streamed text is evaluated only when the assertion fails, which is when url does hold a
    // value and href() can be called.
    ASSERT_FALSE(url) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), error) << input;
  }
}

TEST(ParseUrl, ResolvesAgainstABase) {
  // Each row is base, input, result. For "../a/./b/..", google is dropped as the last segment,
  // ".." removes desktop, "a" is added, "." does nothing, and "b" is added and removed again,
  // leaving /a/. A lone "?y" keeps the path but drops the old fragment, while "#g" keeps the query
  // too.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"https://quarn.app/desktop/google?x=1#f", "complete", "https://quarn.app/desktop/complete"},
      {"https://quarn.app/desktop/google?x=1#f", "../a/./b/..", "https://quarn.app/a/"},
      {"https://quarn.app/desktop/google?x=1#f", "//cdn1/x", "https://cdn1/x"},
      {"https://quarn.app/desktop/google?x=1#f", "?y", "https://quarn.app/desktop/google?y"},
      {"https://quarn.app/desktop/google?x=1#f", "#g", "https://quarn.app/desktop/google?x=1#g"},
      {"https://quarn.app/desktop/google?x=1#f", "quarn://auth", "quarn://auth"},
      {"https://u:p@quarn.app:8443/a", "/b", "https://u:p@quarn.app:8443/b"},
      {"quarn:auth?ticket=x", "#y", "quarn:auth?ticket=x#y"},
      {"file:///C:/a/b", "/c", "file:///C:/c"},
      // A path whose first segment is empty, on a URL without a host.
      {"sc:/.//p/q", "r", "sc:/.//p/r"},
  };
  for (const auto& [base_text, input, href] : cases) {
    auto base = parse_url(base_text);
    ASSERT_TRUE(base) << base_text;
    auto url = parse_url(input, &*base);
    ASSERT_TRUE(url) << input << " against " << base_text << ": " << url.error();
    EXPECT_EQ(url->href(), href) << input << " against " << base_text;
  }
  // An opaque path has no segments to resolve against, so a relative input fails here, though the
  // "#y" row above shows that a bare fragment is accepted.
  auto opaque = parse_url("quarn:auth");
  EXPECT_FALSE(parse_url("other", &*opaque));
}

TEST(FormUrlencoded, ParsesPairs) {
  // Empty pieces between ampersands give no pair, and a piece splits at its first "=", so "c==d"
  // has the value "=d". A "+" becomes a space but "%2B" stays a plus, and a malformed escape such
  // as "%zz" is kept as written.
  const std::pair<const char*, FormPairs> cases[] = {
      {"x=1&ticket=a%20b+c", {{"x", "1"}, {"ticket", "a b c"}}},
      {"", {}},
      {"&&a&=b&c==d", {{"a", ""}, {"", "b"}, {"c", "=d"}}},
      {"%2B=+&%zz=%4", {{"+", " "}, {"%zz", "%4"}}},
      // Invalid UTF-8 becomes U+FFFD (one per maximal bad sequence); a byte-order mark stays.
      {"a=%FF%C3%28&b=%E2%82", {{"a", "\xEF\xBF\xBD\xEF\xBF\xBD("}, {"b", "\xEF\xBF\xBD"}}},
      {"%ED%A0%80=%EF%BB%BFx", {{"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBB\xBFx"}}},
  };
  for (const auto& [input, pairs] : cases) EXPECT_EQ(parse_form_urlencoded(input), pairs) << input;
}

TEST(FormUrlencoded, SerializesPairs) {
  const std::pair<FormPairs, const char*> cases[] = {
      {{{"ticket", "a b \xC3\xA9"}}, "ticket=a+b+%C3%A9"},
      {{{"desktop", "1"}, {"ticket", ""}}, "desktop=1&ticket="},
      {{{"k", "*-._~!'()+&=%"}}, "k=*-._%7E%21%27%28%29%2B%26%3D%25"},
      {{}, ""},
  };
  for (const auto& [pairs, text] : cases) {
    EXPECT_EQ(serialize_form_urlencoded(pairs), text);
    // Reading the text back must give the same pairs, which holds only if "&", "=", "%" and "+"
    // inside a value are escaped.
    EXPECT_EQ(parse_form_urlencoded(text), pairs) << text;
  }
}

}  // namespace
}  // namespace quarn::url
