#pragma once
// The access check: whether the access tables let a page call a command.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/tables.h"
#include "url/url.h"

namespace quarn::access {

// Where a call comes from: the application's own pages, a remote page by its full current URL,
// or a document with an opaque origin, which is granted nothing. A remote page's URL is parsed
// once, here, so that a caller kept for the next call from the same page costs no parsing.
struct CallerPage {
  static CallerPage local() {
    CallerPage caller;
    caller.is_local = true;
    return caller;
  }
  static CallerPage remote(std::string url);
  static CallerPage opaque() {
    CallerPage caller;
    caller.is_opaque = true;
    return caller;
  }

  bool is_local = false;
  std::string url;
  bool is_opaque = false;
  std::optional<url::Url> page;  // `url` parsed; absent when it does not parse (it matches no remote entry)
};

// The entries of the access tables that granted a call; passed along unread.
struct GrantedAccess {
  std::vector<int> scopes;
};

// The granting entries' scopes, or nothing when no entry grants the call. The name is
// compared byte for byte with the table's keys.
std::optional<GrantedAccess> check_access(const AccessTables& tables, std::string_view command,
                                          std::string_view window_label, std::string_view webview_label,
                                          const CallerPage& caller);

// Whether the tables grant `command` to exactly `callers` in window "main": to each place they
// name, and to no other window or page.
bool grants_exactly(const AccessTables& tables, std::string_view command, Callers callers);

// The bridge's answer to a refused call.
std::string acl_refusal(std::string_view name);

}  // namespace quarn::access
