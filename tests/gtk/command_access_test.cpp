// The one command table against the access rules: every row is granted to the callers it names,
// and every name the rules grant is a row or one that this backend says it does not provide.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "gtk/backend.h"
#include "gtk/backend_commands.h"
#include "shell/context.h"
#include "shell/program_commands.h"

namespace quarn::gtk {
namespace {

// The README's list of names the rules grant and this backend answers "Command {name} not found".
constexpr std::array<std::string_view, 10> kNotProvided = {
    "plugin:app|bundle_type",           "plugin:app|register_listener",
    "plugin:app|remove_listener",       "plugin:app|supports_multiple_windows",
    "plugin:resources|close",           "plugin:webview|internal_toggle_devtools",
    "plugin:window|activity_name",      "plugin:window|internal_toggle_maximize",
    "plugin:window|monitor_from_point", "plugin:window|scene_identifier",
};
// ... and every command of these.
constexpr std::array<std::string_view, 3> kNotProvidedPrefixes = {"plugin:image|", "plugin:menu|", "plugin:tray|"};

bool named_as_not_provided(std::string_view name) {
  return std::find(kNotProvided.begin(), kNotProvided.end(), name) != kNotProvided.end() ||
         std::any_of(kNotProvidedPrefixes.begin(), kNotProvidedPrefixes.end(),
                     [name](std::string_view prefix) { return name.starts_with(prefix); });
}

TEST(CommandTable, EveryRowIsGrantedAndEveryGrantIsARowOrNamedAsNotProvided) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  const auto& granted = context->access.commands;
  Backend backend;
  const bridge::CommandTable table = command_table(backend, program_command_rows());

  ASSERT_FALSE(table.rows().empty());
  for (const auto& row : table.rows()) {
    EXPECT_TRUE(granted.contains(row.name)) << row.name << " has no access row";
    EXPECT_FALSE(named_as_not_provided(row.name)) << row.name << " is a row, yet named as not provided";
  }
  for (const auto& [name, entries] : granted)
    EXPECT_TRUE(table.find(name) != nullptr || named_as_not_provided(name))
        << name << " is granted, yet neither a row nor named as not provided";
  // Each row is granted to exactly the callers it names.
  EXPECT_TRUE(bridge::check_row_access(table, context->access));
  for (std::string_view name : kNotProvided) EXPECT_TRUE(granted.contains(name)) << name;
  for (std::string_view prefix : kNotProvidedPrefixes)
    EXPECT_TRUE(std::any_of(granted.begin(), granted.end(), [prefix](const auto& entry) {
      return std::string_view(entry.first).starts_with(prefix);
    })) << prefix;
}

}  // namespace
}  // namespace quarn::gtk
