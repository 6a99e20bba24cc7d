#pragma once
// Glob patterns for window and web-view labels: "*" any run of characters, "?" one character,
// "[...]" one character of a class ("[!...]" not of it, "a-z" a range). No escapes.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quarn::access {

class Glob {
 public:
  // Fails on an unclosed class or a backwards range.
  static Result<Glob> parse(std::string_view pattern);

  // Whether the pattern matches the whole of `text`.
  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] const std::string& pattern() const { return m_pattern; }

 private:
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class } kind = Kind::Literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };
  [[nodiscard]] static bool token_matches(const Token& token, char32_t c);

  std::string m_pattern;
  std::vector<Token> m_tokens;
};

}  // namespace quarn::access
