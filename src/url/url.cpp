// The basic URL parser's state machine, URL serialization and origins, after the WHATWG URL
// Standard (the living standard; its conformance data is tests/data/urltestdata.json). Each step
// names the section it follows: §4.1 URL representation, §4.2 URL miscellaneous, §4.4 URL parsing
// (one case per state, named as there), §4.5 URL serializing, §4.7 Origin.
//
// The parser works on UTF-8 bytes: every byte of a multi-byte sequence is percent-encoded in every
// encode set and none of them is an ASCII delimiter, so byte steps give the same result as steps
// over code points once the input is valid UTF-8.
#include "url/url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/utf8.h"
#include "url/host.h"
#include "url/percent_encoding.h"

namespace quarn::url {
namespace {

// The URL record while it is being parsed.
struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  // Segments without their slashes: "/a/b/" is {"a", "b", ""}, where the empty last one stands for
  // the trailing slash.
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;  // set instead of `path` for URLs like "mailto:x"
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr int kEof = -1;

// §4.2: a special scheme's default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// §4.2: a special scheme.
bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// §4.2: Windows drive letters, normalized ones, and a string that starts with one.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

bool starts_with_windows_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// §4.1 URL representation: single-dot and double-dot URL path segments.
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

// Segments reach these tests percent-encoded, but "%" is not in the path set, so a written "%2E"
// arrives unchanged and has to be matched as well as ".".
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

void copy_authority(Record& url, const Record& base) {
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.port = base.port;
}

// §4.2: shorten a URL's path.
void shorten_path(Record& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// §4.4, the basic URL parser's first steps: leading and trailing C0 controls and spaces go, and so
// do tabs and newlines anywhere.
std::string prepare_input(std::string_view raw) {
  // Repair comes first because the parser's byte steps count on valid UTF-8. `repaired` must
  // outlive `text`, which is only a view of it.
  std::string repaired = repair_utf8(raw);
  std::string_view text = repaired;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// Rebuilds the parser's view of a finished URL so that it can serve as a base; the path string is
// split back into the segments from which serialize_path joined it.
Record record_of(const Url& url) {
  Record record;
  record.scheme = url.scheme();
  record.username = url.username();
  record.password = url.password();
  record.host = url.host();
  record.port = url.port();
  record.query = url.query();
  record.fragment = url.fragment();
  const std::string& path = url.path();
  // A list path always serializes with a leading "/" (or as nothing); an opaque path never starts with one.
  if (!url.host() && (path.empty() || path.front() != '/')) {
    record.opaque_path = path;
  } else if (!path.empty()) {
    // Skips the leading slash. "/a/" yields "a", then "", and "/" yields one empty segment; the
    // loop ends on the first search that finds no slash.
    std::size_t start = 1;
    for (;;) {
      std::size_t slash = path.find('/', start);
      record.path.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  return record;
}

// §4.4 URL parsing: the basic URL parser, without a given URL or state override.
Result<Record> basic_parse(const std::string& input, const Record* base) {
  Record url;
  State state = State::SchemeStart;
  // Collects the bytes of the part being read. States leave it empty when they hand over, except
  // that a drive letter read as a file host passes on to the path state.
  std::string buffer;
  bool at_sign_seen = false;
  // Set between "[" and "]" so that the colons of an IPv6 host such as "[::1]:80" do not start the
  // port.
  bool inside_brackets = false;
  // Stays set across several "@". Only the first ":" splits, so in "u:p:q@h" the password is
  // "p:q", stored as "p%3Aq".
  bool password_token_seen = false;
  const auto size = static_cast<std::ptrdiff_t>(input.size());

  // Goes through unsigned char because a signed char 0xFF would turn into -1, the value of kEof.
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
  };
  auto remaining_starts_with = [&](std::ptrdiff_t pointer, char c) { return at(pointer + 1) == c; };
  auto begin_query = [&] {
    url.query = "";
    state = State::Query;
  };
  auto begin_fragment = [&] {
    url.fragment = "";
    state = State::Fragment;
  };
  auto rest_from = [&](std::ptrdiff_t pointer) {
    return std::string_view(input).substr(static_cast<std::size_t>(std::min(pointer, size)));
  };

  // A state consumes its byte by leaving the pointer alone; `--pointer` undoes the loop's step so
  // that the next state reads the same byte again. There is no loop condition because the end of
  // input is itself a round, in which states finish their buffers.
  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    const int c = at(pointer);
    // Taken before the switch, so it does not follow a change of url.scheme within the round; the
    // relative state asks is_special again for that reason.
    const bool special = is_special(url.scheme);
    switch (state) {
      case State::SchemeStart:  // §4.4 scheme start state
        if (is_alpha(c)) {
          buffer += ascii_lower(static_cast<char>(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --pointer;
        }
        break;

      case State::Scheme:  // §4.4 scheme state
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (is_special(url.scheme) && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (is_special(url.scheme)) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with(pointer, '/')) {
            state = State::PathOrAuthority;
            ++pointer;
          } else {
            url.opaque_path = "";
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // No scheme after all: the loop makes this 0 and the whole input is read again. For
          // "a/b" the "/" ends the attempt.
          pointer = -1;
        }
        break;

      case State::NoScheme:  // §4.4 no scheme state
        // A base with an opaque path has no segments to resolve against, so only a fragment may be
        // applied to it.
        if (!base || (base->opaque_path && c != '#')) return fail("relative URL without a base");
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          begin_fragment();
        } else {
          state = base->scheme != "file" ? State::Relative : State::File;
          --pointer;
        }
        break;

      case State::SpecialRelativeOrAuthority:  // §4.4 special relative or authority state
        if (c == '/' && remaining_starts_with(pointer, '/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::Relative;
          --pointer;
        }
        break;

      case State::PathOrAuthority:  // §4.4 path or authority state
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --pointer;
        }
        break;

      case State::Relative:  // §4.4 relative state
        url.scheme = base->scheme;
        if (c == '/' || (is_special(url.scheme) && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != kEof) {
            // A path replaces the query and the base's last segment: "c" against "/a/b?q" leaves
            // {"a"}, and the path state adds "c" for "/a/c".
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --pointer;
          }
        }
        break;

      case State::RelativeSlash:  // §4.4 relative slash state
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          // One slash keeps the base's host but none of its path. That slash is consumed, so the
          // path state begins with the first segment.
          copy_authority(url, *base);
          state = State::Path;
          --pointer;
        }
        break;

      case State::SpecialAuthoritySlashes:  // §4.4 special authority slashes state
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(pointer, '/'))
          ++pointer;
        else
          --pointer;
        break;

      case State::SpecialAuthorityIgnoreSlashes:  // §4.4 special authority ignore slashes state
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --pointer;
        }
        break;

      case State::Authority:  // §4.4 authority state
        if (c == '@') {
          // An earlier "@" was part of the userinfo. In "a@b@h" the second one makes the buffer
          // "%40b", and the username becomes "a%40b"; "%" is not in the userinfo set, so it is not
          // escaped twice.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? url.password : url.username, std::string_view(&b, 1),
                                EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("host missing");
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:  // §4.4 host state (and hostname state)
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("host missing");
          auto host = parse_host(buffer, !special);
          if (!host) return host.take_error();
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --pointer;
          if (special && buffer.empty()) return fail("host missing");
          auto host = parse_host(buffer, !special);
          if (!host) return host.take_error();
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:  // §4.4 port state
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so `port` is at most 65535 before the next one and
              // 655359 after it, and a long run of digits cannot overflow.
              if (port > 65535) return fail("invalid port number");
            }
            // For "https" and 443 the port is dropped; a scheme without a default compares unequal
            // to any number and keeps its port.
            if (default_port(url.scheme) == port)
              url.port.reset();
            else
              url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --pointer;
        } else {
          return fail("invalid port number");
        }
        break;

      case State::File:  // §4.4 file state
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != kEof) {
            url.query.reset();
            // A reference that names a drive, like "D|/x", drops the base's whole path; another
            // one loses only the last segment.
            if (!starts_with_windows_drive_letter(rest_from(pointer)))
              shorten_path(url);
            else
              url.path.clear();
            state = State::Path;
            --pointer;
          }
        } else {
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileSlash:  // §4.4 file slash state
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest_from(pointer)) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --pointer;
        }
        break;

      case State::FileHost:  // §4.4 file host state
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept: it becomes the first path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, !special);
            if (!host) return host.take_error();
            url.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:  // §4.4 path start state
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --pointer;
        }
        break;

      case State::Path:  // §4.4 path state
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            // A ".." that ends the path leaves a directory behind: "/a/b/.." becomes {"a", ""},
            // which serializes as "/a/". Before a slash nothing is added, since the next segment
            // follows.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            // Only a first segment can be a drive. It is stored with ":" so that shorten_path and
            // later uses as a base recognize it, since they look for the normalized form.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          }
        } else {
          const char b = static_cast<char>(c);
          percent_encode_into(buffer, std::string_view(&b, 1), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:  // §4.4 opaque path state
        if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c == ' ') {
          // A space right before the query or fragment is escaped so that it survives serialization.
          const int next = at(pointer + 1);
          *url.opaque_path += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != kEof) {
          const char b = static_cast<char>(c);
          percent_encode_into(*url.opaque_path, std::string_view(&b, 1), EncodeSet::C0Control);
        }
        break;

      case State::Query:  // §4.4 query state
        if (c == '#' || c == kEof) {
          // The special set adds the single quote, so the query "a'b" becomes "a%27b" under
          // "https" and stays as written under "foo".
          percent_encode_into(*url.query, buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            begin_fragment();
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Fragment:  // §4.4 fragment state
        if (c != kEof) {
          const char b = static_cast<char>(c);
          percent_encode_into(*url.fragment, std::string_view(&b, 1), EncodeSet::Fragment);
        }
        break;
    }
    // A state that stepped back at the end still has work to pass on; the pointer is then below
    // `size`, and another round reads kEof in the new state.
    if (c == kEof && pointer >= size) break;
  }
  return url;
}

// §4.5: URL path serializer.
std::string serialize_path(const Record& url) {
  if (url.opaque_path) return *url.opaque_path;
  std::string out;
  for (const std::string& segment : url.path) {
    out += '/';
    out += segment;
  }
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view input, const Url* base) {
  std::optional<Record> base_record;
  if (base) base_record = record_of(*base);
  auto parsed = basic_parse(prepare_input(input), base_record ? &*base_record : nullptr);
  if (!parsed) return parsed.take_error();
  // A reference into `parsed`, from which fields are moved below. The path list and the opaque
  // path are not moved, as the "/." test still reads them.
  Record& record = *parsed;

  Url url;
  url.m_scheme = std::move(record.scheme);
  url.m_username = std::move(record.username);
  url.m_password = std::move(record.password);
  url.m_host = std::move(record.host);
  url.m_port = record.port;
  url.m_path = serialize_path(record);
  url.m_query = std::move(record.query);
  url.m_fragment = std::move(record.fragment);

  // §4.5 URL serializing, without exclude fragment.
  std::string& href = url.m_href;
  href = url.m_scheme + ":";
  if (url.m_host) {
    href += "//";
    if (!url.m_username.empty() || !url.m_password.empty()) {
      href += url.m_username;
      if (!url.m_password.empty()) href += ":" + url.m_password;
      href += "@";
    }
    href += *url.m_host;
    if (url.m_port) href += ":" + std::to_string(*url.m_port);
  } else if (!record.opaque_path && record.path.size() > 1 && record.path[0].empty()) {
    // Without it "//x" would read back as a host.
    href += "/.";
  }
  href += url.m_path;
  if (url.m_query) href += "?" + *url.m_query;
  if (url.m_fragment) href += "#" + *url.m_fragment;
  return url;
}

// §4.7 Origin, serialized as HTML serializes an origin.
std::string Url::origin() const {
  if (m_scheme == "blob") {
    auto inner = parse_url(m_path);
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  // A file URL has a host, perhaps an empty one, yet its origin is opaque.
  if (m_scheme == "file" || !is_special(m_scheme) || !m_host) return "null";
  std::string out = m_scheme + "://" + *m_host;
  if (m_port) out += ":" + std::to_string(*m_port);
  return out;
}

}  // namespace quarn::url
