#pragma once
// The access rules: which windows and pages may call which commands, resolved from the
// capability and the permission catalogues when the context is built.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/glob.h"
#include "platform/url_pattern.h"

namespace quarn::config {

// A permission named by a capability, optionally with a scope of its own for its commands.
struct PermissionGrant {
  std::string identifier;  // "core:default", "opener:allow-open-url", "allow-download-images"
  std::vector<nlohmann::json> scope_allow;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  bool local = false;                 // the application's own pages
  std::vector<std::string> remote_urls;
  std::vector<PermissionGrant> permissions;
};

struct CommandScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// One place a command may be called from.
struct ResolvedEntry {
  std::optional<platform::UrlPattern> remote;  // absent: the application's own pages
  std::vector<platform::Glob> windows;
  std::vector<platform::Glob> webviews;
  std::optional<int> scope;  // a key of AccessTables::command_scopes
};

struct AccessTables {
  // Keyed by the command name as the page sends it, in byte order.
  std::map<std::string, std::vector<ResolvedEntry>, std::less<>> commands;
  std::map<int, CommandScope> command_scopes;
};

// The loopback origins on port 3000 that development builds grant besides the service origin
// (a copy of the web app served locally). Other builds have none and do not even hold them:
// whatever binds port 3000 on the machine first would get every right.
std::vector<std::string> development_origins();

// The one capability of the program: window "main", the local pages, the service origin and
// then the further origins given.
Capability main_capability(const std::vector<std::string>& further_origins);
// The program's own pages only (the offline library): no remote origin is granted these.
Capability offline_capability();

// Expands the capability's permissions to commands and builds one entry per command and
// place. Fails on an unknown permission or a pattern that does not parse.
Result<AccessTables> resolve_access_tables(const std::vector<Capability>& capabilities);

// The tables of this build, with its development origins.
Result<AccessTables> build_access_tables();

}  // namespace quarn::config
