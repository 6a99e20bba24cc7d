/*
 * Decides whether a caller may run a command: the command's entries are looked up in the tables,
 * and one must match both the caller's place and its window or webview label. Whatever no entry
 * grants is refused. grants_exactly puts sample callers through check_access itself, so it tests
 * the tables by the same rules.
 */
#include "access/check.h"

#include <algorithm>

#include "config/app_config.h"
#include "config/build_settings.h"
#include "url/url.h"

namespace quarn::access {

namespace {

bool any_matches(const std::vector<Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(), [&](const Glob& glob) { return glob.matches(label); });
}

}  // namespace

CallerPage CallerPage::remote(std::string url) {
  CallerPage caller;
  caller.url = std::move(url);
  // A URL that does not parse leaves the page empty, and then no remote entry can match.
  if (auto parsed = url::parse_url(caller.url)) caller.page = std::move(*parsed);
  return caller;
}

std::optional<GrantedAccess> check_access(const AccessTables& tables, std::string_view command,
                                          std::string_view window_label, std::string_view webview_label,
                                          const CallerPage& caller) {
  if (caller.is_opaque) return std::nullopt;
  const auto found = tables.commands.find(command);
  if (found == tables.commands.end()) return std::nullopt;
  const auto& page = caller.page;
  std::optional<GrantedAccess> granted;
  for (const auto& entry : found->second) {
    // An entry with a remote pattern needs a matching page; one without covers local callers only.
    const bool place = entry.remote ? page && matches(*entry.remote, *page) : caller.is_local;
    if (!place) continue;
    if (!any_matches(entry.windows, window_label) && !any_matches(entry.webviews, webview_label)) continue;
    if (!granted) granted.emplace();
    // The loop goes on after a match to gather the scopes of every matching entry. A grant may end
    // with no scopes, which still differs from the nullopt of a refusal.
    if (entry.scope) granted->scopes.push_back(*entry.scope);
  }
  return granted;
}

// The local main window must be granted in either case; the service and development origins must
// all be granted for ServicePages and all refused otherwise.
bool grants_exactly(const AccessTables& tables, std::string_view command, Callers callers) {
  const auto main = [&](const CallerPage& caller) {
    return check_access(tables, command, config::kMainWindowLabel, config::kMainWindowLabel, caller).has_value();
  };
  const bool service_pages = callers == Callers::ServicePages;
  if (!main(CallerPage::local())) return false;
  if (main(CallerPage::remote(std::string(config::kServiceOrigin) + "/")) != service_pages) return false;
  for (const auto& origin : development_origins())
    if (main(CallerPage::remote(origin + "/")) != service_pages) return false;
  // Nowhere else: not another window, not another site.
  if (check_access(tables, command, "other", "other", CallerPage::local())) return false;
  return !main(CallerPage::remote("https://elsewhere.invalid/"));
}

std::string acl_refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

}  // namespace quarn::access
