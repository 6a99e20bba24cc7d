/*
 * Checks which callers the access tables let through to which commands, and the label patterns the
 * tables rely on. resolve() builds tables from the main capability plus a list of further origins,
 * and tables() keeps one development set for the tests that share it. Some tests compare the
 * entries of the tables, written as short strings by place(); others put a command, a window, a
 * webview and a caller page to check_access. The last tests feed hand-made capabilities and glob
 * patterns, broken ones included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/check.h"
#include "access/tables.h"
#include "config/build_settings.h"
#include "shell/context.h"
#include "shell/program_commands.h"
#include "url/url.h"

namespace quarn::access {
namespace {

// What development builds grant besides the service origin; release builds grant none.
const std::vector<std::string> kDevelopmentOrigins = {"http://localhost:3000", "http://127.0.0.1:3000"};

// A function that returns a value cannot use ASSERT, so a failed build is reported here and empty
// tables go back, which the caller can still read.
AccessTables resolve(const std::vector<std::string>& further_origins) {
  auto built = resolve_access_tables({main_capability(further_origins)}, program_command_callers());
  EXPECT_TRUE(built) << built.error();
  return built ? std::move(*built) : AccessTables{};
}

// The tables of a development build, which grant the two loopback origins on port 3000 too.
const AccessTables& tables() {
  // Built on the first call and shared from then on, so a build failure is reported in whichever
  // test asks first.
  static const AccessTables built = resolve(kDevelopmentOrigins);
  return built;
}

// "local", or the pattern's scheme, host and port.
std::string place(const ResolvedEntry& entry) {
  if (!entry.remote) return "local";
  const auto& p = *entry.remote;
  // One joined string shows all five parts when it differs: no user name or password, and any
  // path, query and fragment.
  EXPECT_EQ(p.username + "|" + p.password + "|" + p.pathname + "|" + p.search + "|" + p.hash, "||*|*|*");
  return p.protocol + "://" + p.hostname + (p.port.empty() ? "" : ":" + p.port);
}

// The offline page's commands: granted to the program's own pages only.
const std::vector<std::string> kOfflineCommands = {"list_downloaded_manga",   "retry_service",
                                                    "trash_downloaded_manga",  "show_downloaded_manga",
                                                    "export_downloaded_manga", "resume_downloaded_manga"};

// Those, and any other command whose row names the program's own pages as its only callers.
std::vector<std::string> program_page_commands() {
  // Starting from the fixed list keeps those commands under test even if their rows change callers
  // or vanish. The table then adds its other page-only commands, without duplicates.
  std::vector<std::string> names = kOfflineCommands;
  for (const auto& row : program_command_callers())
    if (row.callers == Callers::ProgramPages && std::find(names.begin(), names.end(), row.name) == names.end())
      names.push_back(row.name);
  return names;
}

bool is_program_page_command(const std::string& name) {
  static const std::vector<std::string> names = program_page_commands();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The places every granted command may be called from, in order, as place() writes them.
std::vector<std::string> places_of(const AccessTables& access) {
  std::vector<std::string> first;
  for (const auto& [name, entries] : access.commands) {
    if (is_program_page_command(name)) continue;
    std::vector<std::string> seen;
    for (const auto& entry : entries) seen.push_back(place(entry));
    // The first command that has entries sets the standard, and later ones must have the same
    // places in the same order.
    if (first.empty()) first = seen;
    EXPECT_EQ(seen, first) << name;
  }
  return first;
}

TEST(AccessTables, GrantTheListedCommandsToWindowMainFromEachPlace) {
  auto service = url::parse_url(config::kServiceOrigin);
  ASSERT_TRUE(service) << service.error();
  // The origin is taken from the parsed address, so it has the normalised spelling that the
  // patterns are compared in.
  const std::vector<std::string> release_places = {"local", service->origin()};
  std::vector<std::string> development_places = release_places;
  development_places.insert(development_places.end(), {"http://localhost:3000", "http://127.0.0.1:3000"});
  const std::pair<std::vector<std::string>, std::vector<std::string>> forms[] = {
      {kDevelopmentOrigins, development_places},
      {{}, release_places},
  };
  // Which names are granted is checked against the command table, where the backend is linked.
  std::vector<std::string> first_keys;
  for (const auto& [form, places] : forms) {
    const AccessTables access = resolve(form);
    std::vector<std::string> keys;
    for (const auto& [name, entries] : access.commands) keys.push_back(name);
    // The development origins are granted the same names, not more.
    if (first_keys.empty()) first_keys = keys;
    // On the second pass this compares the release names with those of the development form.
    EXPECT_EQ(keys, first_keys);

    for (const auto& [name, entries] : access.commands) {
      std::vector<std::string> seen;
      for (const auto& entry : entries) {
        seen.push_back(place(entry));
        ASSERT_EQ(entry.windows.size(), 1U) << name;
        EXPECT_EQ(entry.windows.front().pattern(), "main") << name;
        EXPECT_TRUE(entry.webviews.empty()) << name;
        // The opener command alone carries a scope: the number 1 is the key looked up in
        // command_scopes below.
        EXPECT_EQ(entry.scope, name == "plugin:opener|open_url" ? std::optional<int>(1) : std::nullopt) << name;
      }
      EXPECT_EQ(seen, places) << name;
    }

    ASSERT_EQ(access.command_scopes.size(), 1U);
    const auto& scope = access.command_scopes.at(1);
    ASSERT_EQ(scope.allow.size(), 1U);
    EXPECT_EQ(scope.allow.front().dump(), R"({"url":"*"})");
    EXPECT_TRUE(scope.deny.empty());
  }
}

TEST(AccessTables, OfThisBuildNameTheDevelopmentOriginsOnlyWhenAskedTo) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  // The expected list follows the build setting, so the test holds for both kinds of build. The
  // context's tables are then compared with tables resolved from that same list.
  const std::vector<std::string> expected = config::kDevOrigins ? kDevelopmentOrigins : std::vector<std::string>{};
  EXPECT_EQ(development_origins(), expected);
  EXPECT_EQ(places_of(context->access), places_of(resolve(expected)));
}

TEST(AccessCheck, ReleaseTablesRefuseTheDevelopmentOrigins) {
  const AccessTables release = resolve({});
  // Command, window and webview stay fixed, so the caller page alone decides each result.
  const std::pair<CallerPage, bool> cases[] = {
      {CallerPage::remote(std::string(config::kServiceOrigin) + "/desktop?desktop=1"), true},
      {CallerPage::local(), true},
      {CallerPage::remote("http://localhost:3000/desktop?desktop=1"), false},
      {CallerPage::remote("http://127.0.0.1:3000/"), false},
  };
  for (const auto& [caller, granted] : cases)
    EXPECT_EQ(check_access(release, "download_page", "main", "main", caller).has_value(), granted)
        << (caller.is_local ? "local" : caller.url);
}

TEST(AccessTables, GrantTheOfflineCommandsToTheProgramsOwnPagesInWindowMainOnly) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  const AccessTables& built = context->access;
  for (const auto& name : program_page_commands()) {
    const auto found = built.commands.find(name);
    ASSERT_NE(found, built.commands.end()) << name;
    ASSERT_EQ(found->second.size(), 1U) << name;
    const auto& entry = found->second.front();
    EXPECT_EQ(place(entry), "local") << name;
    ASSERT_EQ(entry.windows.size(), 1U) << name;
    EXPECT_EQ(entry.windows.front().pattern(), "main") << name;
    EXPECT_TRUE(entry.webviews.empty()) << name;
    EXPECT_FALSE(entry.scope) << name;

    const std::string service = config::kServiceOrigin;
    // Each row breaks one condition: the first has the right page in the wrong window, the others
    // the right window with a remote page. That includes the service itself, which may call the
    // ordinary commands.
    const std::pair<std::string, CallerPage> refused[] = {
        {"other", CallerPage::local()},
        {"main", CallerPage::remote(service + "/desktop?desktop=1")},
        {"main", CallerPage::remote("http://localhost:3000/")},
        {"main", CallerPage::remote("http://127.0.0.1:3000/")},
        {"main", CallerPage::remote("https://evil.example/")},
    };
    // Without this positive check the refusals below would also pass for a name that the tables do
    // not know.
    EXPECT_TRUE(access::check_access(built, name, "main", "main", CallerPage::local())) << name;
    for (const auto& [window, caller] : refused)
      EXPECT_FALSE(access::check_access(built, name, window, window, caller))
          << name << " from window " << window << " at " << (caller.is_local ? "local" : caller.url);
  }
}

TEST(AccessCheck, GrantsOnlyTheRightWindowPlaceAndName) {
  const std::string service = config::kServiceOrigin;
  const std::string service_host = service.substr(service.find("://") + 3);
  const std::vector<std::string> own = {"app_version",    "download_preview", "download_page",    "download_manga",
                                        "get_cache_info", "clear_cache",      "open_cache_folder"};
  const auto local = CallerPage::local();
  struct Case {
    std::string command;
    std::string window;
    CallerPage caller;
    bool granted;
  };
  // Each of the 7 names above gets 20 cases: 6 spellings of a service address, 2 development
  // pages, the local page, the opaque one, and 5 wrong windows from 2 places each.
  std::vector<Case> cases;
  for (const auto& name : own) {
    for (const auto& url : {service + "/desktop?desktop=1", service, service + "/", service + "/a/b?x=1&y#frag",
                            service + "#", service + "?"})
      cases.push_back({name, "main", CallerPage::remote(url), true});
    cases.push_back({name, "main", CallerPage::remote("http://localhost:3000/desktop?desktop=1"), true});
    cases.push_back({name, "main", CallerPage::remote("http://127.0.0.1:3000/"), true});
    cases.push_back({name, "main", local, true});
    // A sandboxed document has an opaque origin, whatever its address.
    cases.push_back({name, "main", CallerPage::opaque(), false});
    // Labels are compared exactly: case, a trailing space, extra letters and an empty label each
    // lead to a refusal.
    for (const auto& window : {"other", "Main", "main ", "mainx", ""}) {
      cases.push_back({name, window, CallerPage::remote(service + "/desktop"), false});
      cases.push_back({name, window, local, false});
    }
  }
  // Most rows change one part of a granted address: port, scheme, host or user information. Others
  // put the service's origin where it does not count, in a path, a query, the front of a longer
  // host name or a blob address. Upper-case LOCALHOST is granted because parsing lowers the case
  // of host names. Text that is no address, or is empty, is refused without an error.
  const std::vector<std::pair<std::string, bool>> pages = {
      {"http://localhost:3001/", false},
      {"https://localhost:3000/", false},
      {"https://127.0.0.1/", false},
      {"https://127.0.0.1:3000/", false},
      {"http://[::1]:3000/", false},
      {"http://localhost/", false},
      {"http://LOCALHOST:3000/x", true},
      {"http://" + service_host + "/", false},
      {"wss://" + service_host + "/", false},
      {"https://user:pw@" + service_host + "/", false},
      {"https://user@" + service_host + "/", false},
      {"https://:pw@" + service_host + "/", false},
      {"https://evil.example/", false},
      {"https://evil.example/" + service, false},
      {"https://evil.example/?" + service, false},
      {"https://sub." + service_host + "/", false},
      {service + ".evil.example/", false},
      {"blob:" + service + "/1234", false},
      {"about:blank", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& [url, granted] : pages) cases.push_back({"download_page", "main", CallerPage::remote(url), granted});
  // Command names match whole and byte for byte. The length 14 keeps the zero byte after the 13
  // letters of "download_page", which a plain literal would lose.
  const std::vector<std::pair<std::string, bool>> names = {
      {"plugin:opener|open_url", true},
      {"plugin:opener|open_path", false},
      {"plugin:opener|reveal_item_in_dir", false},
      {"plugin:deep-link|get_current", false},
      {"plugin:deep-link|is_registered", false},
      {"plugin:deep-link|register", false},
      {"plugin:deep-link|unregister", false},
      {"plugin:window|inner_size", true},
      {"plugin:window|close", false},
      {"plugin:window|set_title", false},
      {"plugin:window|create", false},
      {"plugin:webview|create_webview_window", false},
      {"plugin:app|shell_version", true},
      {"Download_page", false},
      {"download_page ", false},
      {" download_page", false},
      {"download-page", false},
      {std::string("download_page\0", 14), false},
      {"download_pag", false},
      {"plugin:window|inner_size\n", false},
      {"", false},
  };
  for (const auto& [name, granted] : names) {
    cases.push_back({name, "main", CallerPage::remote(service + "/desktop"), granted});
    cases.push_back({name, "main", local, granted});
  }

  for (const auto& item : cases) {
    // Window and webview get the same label here; the test with "panel-*" below tells them apart.
    const auto access = check_access(tables(), item.command, item.window, item.window, item.caller);
    EXPECT_EQ(access.has_value(), item.granted)
        << "'" << item.command << "' from window '" << item.window << "' at "
        << (item.caller.is_local ? "local" : item.caller.url);
  }
}

TEST(AccessCheck, HandsOnTheScopesOfTheGrantingEntries) {
  const auto remote = CallerPage::remote(std::string(config::kServiceOrigin) + "/desktop");
  const auto open_url = check_access(tables(), "plugin:opener|open_url", "main", "main", remote);
  ASSERT_TRUE(open_url);
  // The caller receives the scope's number, not its content. A command without a scope is granted
  // with an empty list, which the next check shows.
  EXPECT_EQ(open_url->scopes, std::vector<int>{1});
  const auto own = check_access(tables(), "download_page", "main", "main", CallerPage::local());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->scopes.empty());
  EXPECT_EQ(acl_refusal("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

TEST(AccessCheck, MatchesWebviewLabelsAndDefaultPorts) {
  Capability capability;
  capability.identifier = "test";
  // No window pattern is given, so the webview label has to match: webview "panel-1" in window
  // "main" passes, and the two swapped do not.
  capability.webviews = {"panel-*"};
  // Host case and the default port vanish in parsing, so the first origin matches with ":443" or
  // without a port, but not on 8443. A trailing dot makes another host: "panel-" itself fits the
  // pattern, so that row is refused for its address.
  capability.remote_urls = {"https://Example.COM:443", "http://example.net:8080/app"};
  capability.permissions = {{"allow-download-images", {}}};
  auto built = resolve_access_tables({capability}, program_command_callers());
  ASSERT_TRUE(built) << built.error();
  struct Case {
    std::string window;
    std::string webview;
    std::string url;
    bool granted;
  } cases[] = {
      {"main", "panel-1", "https://example.com/x", true},
      {"main", "panel-1", "https://example.com:443/", true},
      {"main", "panel-1", "https://example.com:8443/", false},
      {"panel-1", "main", "https://example.com/", false},
      {"any", "panel-", "https://EXAMPLE.com./", false},
      // A path in the origin text is kept, and then only that path matches.
      {"any", "panel-x", "http://example.net:8080/app?q#h", true},
      {"any", "panel-x", "http://example.net:8080/app/more", false},
      {"any", "panel-x", "http://example.net:8080/", false},
  };
  for (const auto& item : cases) {
    const auto access =
        check_access(*built, "download_page", item.window, item.webview, CallerPage::remote(item.url));
    EXPECT_EQ(access.has_value(), item.granted) << item.window << " " << item.webview << " " << item.url;
  }
  // Granting remote origins does not bring in the program's own pages.
  EXPECT_FALSE(check_access(*built, "download_page", "main", "panel-1", CallerPage::local()));
}

TEST(AccessTables, RefuseToBuildFromBrokenData) {
  // Each capability is broken in a single place: a label pattern, an origin or a permission name.
  // The whole build must then fail, so that a bad entry is not dropped silently.
  struct Case {
    const char* what;
    Capability capability;
    const char* error;
  } cases[] = {
      {"glob", {"c", {"main["}, {}, true, {}, {{"allow-download-images", {}}}},
       "invalid glob pattern `main[`: unclosed character class"},
      {"origin", {"c", {"main"}, {}, false, {"https://a b"}, {{"allow-download-images", {}}}}, "invalid URL pattern"},
      {"wildcard origin", {"c", {"main"}, {}, false, {"https://*.example.com"}, {{"allow-download-images", {}}}},
       "invalid URL pattern `https://*.example.com`: pattern syntax is not supported"},
      {"permission", {"c", {"main"}, {}, true, {}, {{"opener:allow-everything", {}}}},
       "unknown permission `opener:allow-everything`"},
      {"set", {"c", {"main"}, {}, true, {}, {{"core:window:all", {}}}}, "unknown permission `core:window:all`"},
  };
  for (const auto& item : cases) {
    const auto built = resolve_access_tables({item.capability}, {});
    ASSERT_FALSE(built) << item.what;
    // Compares the start of the message, which leaves room for details after it, as in the row
    // that gives just "invalid URL pattern".
    EXPECT_TRUE(built.error().starts_with(item.error)) << item.what << ": " << built.error();
  }
}

}  // namespace
}  // namespace quarn::access

namespace quarn::access {
namespace {

TEST(Glob, MatchesWholeLabels) {
  // A pattern has to cover the whole label. "*" also matches nothing, and passes over "/" and ":".
  // "?" takes one character, not one byte, so it fits "é", which is two bytes in UTF-8. The long
  // run of "a" without a "b" would make a matcher that tries each split of the stars very slow.
  // Inside brackets, a leading "]", a trailing "-" and "*" stand for themselves.
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {
      {"main", "main", true},         {"main", "main2", false},      {"main", "mai", false},
      {"main", "Main", false},        {"*", "", true},               {"*", "any/thing:1", true},
      {"m*n", "main", true},          {"m*n", "mainx", false},       {"*-*-end", "a-b-c-end", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?", "é", true},               {"??", "é", false},            {"pa?el", "panel", true},
      {"[mn]ain", "nain", true},      {"[!mn]ain", "main", false},   {"[!mn]ain", "rain", true},
      {"w[0-9]", "w7", true},         {"w[0-9]", "wx", false},       {"[]]", "]", true},
      {"[a-]", "-", true},            {"[*]", "*", true},            {"[*]", "x", false},
  };
  for (const auto& item : cases) {
    auto glob = Glob::parse(item.pattern);
    ASSERT_TRUE(glob) << item.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(item.label), item.match) << item.pattern << " ~ " << item.label;
  }
  // In "[!]" the "]" comes first in the class and counts as a member, so the class stays open;
  // "[z-a]" is a range that runs backwards.
  for (const auto* bad : {"[", "[a", "[!]", "[z-a]"}) EXPECT_FALSE(Glob::parse(bad)) << bad;
}

}  // namespace
}  // namespace quarn::access
