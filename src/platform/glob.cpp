#include "platform/glob.h"

#include "common/utf8.h"

namespace quarn::platform {

namespace {

// Characters of the text; a byte that does not start a well-formed UTF-8 sequence stands for
// itself, above the Unicode range, so it only ever equals the same byte.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (auto c = decode_utf8(text, at)) {
      out.push_back(*c);
    } else {
      out.push_back(0x110000 + static_cast<unsigned char>(text[start]));
      at = start + 1;
    }
  }
  return out;
}

}  // namespace

Result<Glob> Glob::parse(std::string_view pattern) {
  Glob glob;
  glob.m_pattern = std::string(pattern);
  const auto chars = characters(pattern);
  const auto invalid = [&](const char* why) {
    return fail("invalid glob pattern `" + std::string(pattern) + "`: " + why);
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    Token token;
    if (chars[i] == U'*') {
      token.kind = Token::Kind::AnyRun;
    } else if (chars[i] == U'?') {
      token.kind = Token::Kind::AnyOne;
    } else if (chars[i] == U'[') {
      token.kind = Token::Kind::Class;
      std::size_t at = i + 1;
      if (at < chars.size() && chars[at] == U'!') token.negated = true, ++at;
      // A "]" right at the start is a member, not the end.
      const std::size_t first = at;
      for (; at < chars.size() && (chars[at] != U']' || at == first); ++at) {
        if (at + 2 < chars.size() && chars[at + 1] == U'-' && chars[at + 2] != U']') {
          if (chars[at] > chars[at + 2]) return invalid("backwards range");
          token.ranges.emplace_back(chars[at], chars[at + 2]);
          at += 2;
        } else {
          token.ranges.emplace_back(chars[at], chars[at]);
        }
      }
      if (at >= chars.size()) return invalid("unclosed character class");
      i = at;
    } else {
      token.literal = chars[i];
    }
    // Runs of "*" match the same as one.
    if (token.kind == Token::Kind::AnyRun && !glob.m_tokens.empty() && glob.m_tokens.back().kind == Token::Kind::AnyRun)
      continue;
    glob.m_tokens.push_back(std::move(token));
  }
  return glob;
}

bool Glob::token_matches(const Token& token, char32_t c) {
  switch (token.kind) {
    case Token::Kind::Literal:
      return token.literal == c;
    case Token::Kind::AnyOne:
      return true;
    case Token::Kind::Class: {
      bool in = false;
      for (const auto& [low, high] : token.ranges) in = in || (c >= low && c <= high);
      return in != token.negated;
    }
    case Token::Kind::AnyRun:
      break;
  }
  return false;
}

bool Glob::matches(std::string_view text) const {
  const auto chars = characters(text);
  // Greedy matching that backtracks only to the last "*": linear in practice, never exponential.
  std::size_t t = 0, c = 0;
  std::size_t star_t = std::string::npos, star_c = 0;
  while (c < chars.size()) {
    if (t < m_tokens.size() && m_tokens[t].kind == Token::Kind::AnyRun) {
      star_t = t++;
      star_c = c;
    } else if (t < m_tokens.size() && token_matches(m_tokens[t], chars[c])) {
      ++t, ++c;
    } else if (star_t != std::string::npos) {
      t = star_t + 1;
      c = ++star_c;
    } else {
      return false;
    }
  }
  while (t < m_tokens.size() && m_tokens[t].kind == Token::Kind::AnyRun) ++t;
  return t == m_tokens.size();
}

}  // namespace quarn::platform
