/*
 * Turns capabilities into a table from full command name to the places that may call it. The
 * catalogue lists components with their permissions and sets; expand walks it from a granted
 * identifier down to command names, and resolve_access_tables then pairs each of those commands
 * with each place of the capability. build_access_tables runs this for the main and the offline
 * capability together. A pattern or identifier that cannot be resolved fails the whole build, so a
 * caller gets no partly filled table.
 */
#include "access/tables.h"

#include <algorithm>
#include <string_view>

#include "config/app_config.h"
#include "config/build_settings.h"

namespace quarn::access {

namespace {

// The leaf of the catalogue: expand stops here and puts the component's prefix before each
// command.
struct Permission {
  std::string name;
  std::vector<std::string> commands;  // without the component's prefix
};

// Members are permission or set names of the same component, or "component:name".
struct PermissionSet {
  std::string name;
  std::vector<std::string> members;
};

// Looked up by its exact name, which is what stands before the last colon of an identifier.
struct Component {
  std::string name;            // "core:window"; empty for the program's own
  std::string command_prefix;  // "plugin:window|"; empty for the program's own commands
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// A core component whose default set allows each listed command through a permission of its own.
Component core_component(const std::string& name, const std::vector<std::string>& default_commands) {
  // For "app" and "shell_version" this gives the component "core:app" with the permission
  // "allow-shell-version", which expands to "plugin:app|shell_version". The one set made here is
  // "default", filled in the loop below.
  Component component{"core:" + name, "plugin:" + name + "|", {}, {{"default", {}}}};
  for (const auto& command : default_commands) {
    std::string permission = "allow-" + command;
    // Only the permission's name changes to hyphens; the command keeps its underscores, since the
    // table is keyed by it.
    std::replace(permission.begin(), permission.end(), '_', '-');
    component.permissions.push_back({permission, {command}});
    component.sets.front().members.push_back(permission);
  }
  return component;
}

// The components every build knows, and the program's own, made from its commands' callers.
std::vector<Component> catalogue(const std::vector<CommandCallers>& own) {
  // Built once, on the first call, and shared by later ones. It must not depend on `own`, which
  // may differ from call to call and is added to a copy further down.
  static const std::vector<Component> components = [] {
    std::vector<Component> list;
    list.push_back(core_component("app", {"version", "name", "shell_version", "identifier", "bundle_type",
                                          "supports_multiple_windows", "register_listener", "remove_listener"}));
    list.push_back(core_component("event", {"listen", "unlisten", "emit", "emit_to"}));
    list.push_back(core_component("image", {"new", "from_bytes", "from_path", "rgba", "size"}));
    list.push_back(core_component("menu", {"new",
                                           "append",
                                           "prepend",
                                           "insert",
                                           "remove",
                                           "remove_at",
                                           "items",
                                           "get",
                                           "popup",
                                           "create_default",
                                           "set_as_app_menu",
                                           "set_as_window_menu",
                                           "text",
                                           "set_text",
                                           "is_enabled",
                                           "set_enabled",
                                           "set_accelerator",
                                           "set_as_windows_menu_for_nsapp",
                                           "set_as_help_menu_for_nsapp",
                                           "is_checked",
                                           "set_checked",
                                           "set_icon"}));
    list.push_back(core_component("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                                           "basename", "is_absolute"}));
    list.push_back(core_component("resources", {"close"}));
    list.push_back(core_component("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                                           "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                                           "set_icon_with_as_template", "set_show_menu_on_left_click"}));
    list.push_back(core_component(
        "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}));
    list.push_back(core_component("window", {"get_all_windows",    "scale_factor",
                                             "inner_position",     "outer_position",
                                             "inner_size",         "outer_size",
                                             "is_fullscreen",      "is_minimized",
                                             "is_maximized",       "is_focused",
                                             "is_decorated",       "is_resizable",
                                             "is_maximizable",     "is_minimizable",
                                             "is_closable",        "is_visible",
                                             "is_enabled",         "title",
                                             "current_monitor",    "primary_monitor",
                                             "monitor_from_point", "available_monitors",
                                             "cursor_position",    "theme",
                                             "is_always_on_top",   "activity_name",
                                             "scene_identifier",   "internal_toggle_maximize"}));
    // Holds no permissions, only a set that points into other components. Its members carry
    // colons, so expand takes them as they stand. A component added above is not part of
    // "core:default" until it is named here too.
    list.push_back(Component{
        "core",
        "",
        {},
        {{"default",
          {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
           "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}}}});
    // There is no default set here or in the next component, so a capability has to name each
    // permission; "opener:default" would fail as unknown.
    list.push_back(Component{"opener",
                             "plugin:opener|",
                             {{"allow-open-url", {"open_url"}},
                              {"allow-open-path", {"open_path"}},
                              {"allow-reveal-item-in-dir", {"reveal_item_in_dir"}}},
                             {}});
    list.push_back(Component{"deep-link",
                             "plugin:deep-link|",
                             {{"allow-get-current", {"get_current"}},
                              {"allow-is-registered", {"is_registered"}},
                              {"allow-register", {"register"}},
                              {"allow-unregister", {"unregister"}}},
                             {}});
    return list;
  }();
  // The program's own catalogue, with no default set: the service's commands, and those of the
  // program's own offline page.
  Permission service{"allow-download-images", {}};
  // Both permissions exist even when no command falls to them, so a capability naming one still
  // resolves, to no commands, where a missing permission would fail the build.
  Permission offline{"allow-offline-library", {}};
  for (const auto& command : own)
    (command.callers == Callers::ServicePages ? service : offline).commands.push_back(command.name);
  std::vector<Component> list = components;
  // With an empty name it is found by identifiers without a colon, and with an empty prefix its
  // commands keep their bare names as table keys.
  list.push_back(Component{"", "", {std::move(service), std::move(offline)}, {}});
  return list;
}

// Expands a permission or set identifier to full command names, appending to `out`.
Status expand(const std::vector<Component>& components, std::string_view identifier, std::vector<std::string>& out,
              int depth = 0) {
  // Ends a set that contains itself, directly or through others, with an error instead of endless
  // recursion. Plain use stays far below the limit: "core:default" is depth 0, "core:path:default"
  // 1 and "core:path:allow-join" 2.
  if (depth > 8) return fail("permission sets nest too deeply at `" + std::string(identifier) + "`");
  // The last colon splits, because component names hold colons themselves: "core:path:default" is
  // the set "default" of "core:path".
  const auto colon = identifier.rfind(':');
  const std::string_view component_name = colon == std::string_view::npos ? "" : identifier.substr(0, colon);
  const std::string_view name = colon == std::string_view::npos ? identifier : identifier.substr(colon + 1);
  const auto component =
      std::find_if(components.begin(), components.end(), [&](const Component& c) { return c.name == component_name; });
  if (component != components.end()) {
    // Permissions are searched before sets, so a permission would hide a set of the same name in
    // its component.
    for (const auto& permission : component->permissions) {
      if (permission.name != name) continue;
      for (const auto& command : permission.commands) out.push_back(component->command_prefix + command);
      return {};
    }
    for (const auto& set : component->sets) {
      if (set.name != name) continue;
      for (const auto& member : set.members) {
        // Inside "core:event" the member "allow-emit-to" becomes "core:event:allow-emit-to". A
        // member with a colon is already complete, and one of the nameless component stays bare.
        const std::string qualified =
            member.find(':') != std::string::npos || component->name.empty() ? member : component->name + ":" + member;
        // On failure `out` may already hold commands of earlier members; the caller has to discard
        // it.
        if (auto status = expand(components, qualified, out, depth + 1); !status) return status;
      }
      return {};
    }
  }
  // Reached for an unknown component as well as for an unknown name in a known one.
  return fail("unknown permission `" + std::string(identifier) + "`");
}

// Keeps the order and stops at the first pattern that fails. An empty list gives an empty list,
// not an error.
Result<std::vector<Glob>> parse_globs(const std::vector<std::string>& patterns) {
  std::vector<Glob> globs;
  for (const auto& pattern : patterns) {
    auto glob = Glob::parse(pattern);
    if (!glob) return glob.take_error();
    globs.push_back(std::move(*glob));
  }
  return globs;
}

}  // namespace

std::vector<std::string> development_origins() {
  if constexpr (config::kDevOrigins) {
    return {"http://localhost:3000", "http://127.0.0.1:3000"};
  } else {
    return {};
  }
}

// Leaves `webviews` empty, so its entries carry no web-view patterns. The remote URLs must be
// literal, since parse_url_pattern refuses wildcards.
Capability main_capability(const std::vector<std::string>& further_origins) {
  Capability capability;
  capability.identifier = "default";
  capability.windows = {config::kMainWindowLabel};
  capability.local = true;
  capability.remote_urls = {config::kServiceOrigin};
  capability.remote_urls.insert(capability.remote_urls.end(), further_origins.begin(), further_origins.end());
  capability.permissions = {
      {"core:default", {}},
      {"opener:allow-open-url", {nlohmann::json::object({{"url", "*"}})}},
      {"allow-download-images", {}},
  };
  return capability;
}

Result<AccessTables> resolve_access_tables(const std::vector<Capability>& capabilities,
                                           const std::vector<CommandCallers>& own) {
  const std::vector<Component> components = catalogue(own);
  AccessTables tables;
  // Counts on across all capabilities, so that an id names one grant in the whole table.
  int next_scope = 1;
  for (const auto& capability : capabilities) {
    auto windows = parse_globs(capability.windows);
    if (!windows) return windows.take_error();
    auto webviews = parse_globs(capability.webviews);
    if (!webviews) return webviews.take_error();
    // The places a granted command may be called from, in order: local pages, then each remote origin.
    std::vector<std::optional<UrlPattern>> places;
    // An empty optional stands for the local pages, as in ResolvedEntry::remote.
    if (capability.local) places.emplace_back(std::nullopt);
    for (const auto& url : capability.remote_urls) {
      auto pattern = parse_url_pattern(url);
      if (!pattern) return pattern.take_error();
      places.emplace_back(std::move(*pattern));
    }
    for (const auto& grant : capability.permissions) {
      std::vector<std::string> commands;
      if (auto status = expand(components, grant.identifier, commands); !status) return status.take_error();
      std::optional<int> scope;
      if (!grant.scope_allow.empty()) {
        // One id for each grant, not for each command: all commands the grant expands to share it.
        // A grant without a scope takes no number.
        scope = next_scope++;
        tables.command_scopes[*scope] = CommandScope{grant.scope_allow, {}};
      }
      for (const auto& command : commands) {
        // Creates the row or extends it, so a command granted more than once collects the entries
        // of each grant; duplicates are not merged.
        auto& entries = tables.commands[command];
        // Local pages, the service origin and two development origins make four entries for each
        // command; without the development origins there are two. Each entry holds its own copy of
        // the label patterns.
        for (const auto& place : places) entries.push_back(ResolvedEntry{place, *windows, *webviews, scope});
      }
    }
  }
  return tables;
}

// With no remote URLs, the local pages are the only place, so each of its commands gets a single
// entry from this capability.
Capability offline_capability() {
  Capability capability;
  capability.identifier = "offline";
  capability.windows = {config::kMainWindowLabel};
  capability.local = true;
  capability.permissions = {{"allow-offline-library", {}}};
  return capability;
}

// Commands for ServicePages come in through the main capability, which also has the local pages,
// so the program's own pages may call them too.
Result<AccessTables> build_access_tables(const std::vector<CommandCallers>& own) {
  return resolve_access_tables({main_capability(development_origins()), offline_capability()}, own);
}

}  // namespace quarn::access
