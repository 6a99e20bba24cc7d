/*
 * Decides whether a page in a given window and webview may call a command, and collects the scopes
 * that come with the permission. The command name selects a list of entries, and an entry counts
 * when both the caller's origin and one of its labels match.
 */
#include "platform/access.h"

#include <algorithm>

#include "url/url.h"

namespace quarn::platform {

namespace {

bool any_matches(const std::vector<Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(), [&](const Glob& glob) { return glob.matches(label); });
}

}  // namespace

std::optional<GrantedAccess> check_access(const config::AccessTables& tables, std::string_view command,
                                          std::string_view window_label, std::string_view webview_label,
                                          const CallerPage& caller) {
  if (caller.is_opaque) return std::nullopt;
  const auto found = tables.commands.find(command);
  if (found == tables.commands.end()) return std::nullopt;
  // A page URL that does not parse matches no remote entry.
  std::optional<url::Url> page;
  if (!caller.is_local) {
    if (auto url = url::parse_url(caller.url)) page = std::move(*url);
  }
  // Empty means refused; a grant with no scopes means the matching entries carried none.
  std::optional<GrantedAccess> granted;
  for (const auto& entry : found->second) {
    // A local caller leaves page empty, so remote entries fail for it.
    const bool place = entry.remote ? page && matches(*entry.remote, *page) : caller.is_local;
    if (!place) continue;
    // Either label is enough.
    if (!any_matches(entry.windows, window_label) && !any_matches(entry.webviews, webview_label)) continue;
    if (!granted) granted.emplace();
    // The loop goes on after a match, since later entries may add scopes.
    if (entry.scope) granted->scopes.push_back(*entry.scope);
  }
  return granted;
}

std::string acl_refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

}  // namespace quarn::platform
