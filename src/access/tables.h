#pragma once
// The access rules: which windows and pages may call which commands, resolved from the
// capability and the permission catalogues when the context is built. The program's own
// permissions are made from its command rows, each of which names its callers.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "access/glob.h"
#include "access/url_pattern.h"
#include "common/result.h"

namespace quarn::access {

// Who may call a command; only ever from window "main". The program's own pages count only at the
// top of the window (framed, they would lend the page around them their rights); the service's
// pages count in any frame.
enum class Callers {
  // The service's pages (in development builds also the local copy of the web app on port 3000),
  // and the program's own pages.
  ServicePages,
  // The program's own pages only (the offline library and reader).
  ProgramPages,
};

// One of the program's own commands, as its row names its callers.
struct CommandCallers {
  std::string name;
  Callers callers;
};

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
  std::optional<UrlPattern> remote;  // absent: the application's own pages
  std::vector<Glob> windows;
  std::vector<Glob> webviews;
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
// place. The program's own permissions hold the commands of `own`: "allow-download-images"
// those the service's pages may call, "allow-offline-library" those of the program's pages only.
// Fails on an unknown permission or a pattern that does not parse.
Result<AccessTables> resolve_access_tables(const std::vector<Capability>& capabilities,
                                           const std::vector<CommandCallers>& own);

// The tables of this build, with its development origins, for the program's commands `own`.
Result<AccessTables> build_access_tables(const std::vector<CommandCallers>& own);

}  // namespace quarn::access
