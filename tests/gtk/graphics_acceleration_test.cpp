// Telling a machine whose GL can only be Mesa's software renderer from one with a graphics device.
#include "gtk/graphics_acceleration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace quarn::gtk {
namespace {

namespace fs = std::filesystem;

// Each row builds a folder of device names and passes it on with a Mesa setting. `card0` alone
// still means software and `renderD128` means hardware, unless the setting is "1" or "true"; "0",
// "FALSE", "no" and an empty value leave the node in force.
TEST(GraphicsAcceleration, SoftwareOnlyWithoutARenderNodeOrWhenMesaIsToldSo) {
  // mkdtemp overwrites the X's in place, so `root` can be taken from `pattern` only after the
  // call.
  std::string pattern = (fs::temp_directory_path() / "quarn-dri-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  struct Case {
    const char* name;
    std::vector<const char*> nodes;  // null: no folder at all
    const char* mesa_software;
    bool software_only;
  };
  const std::vector<Case> cases = {
      {"no folder", {nullptr}, nullptr, true},
      {"empty folder", {}, nullptr, true},
      {"display card only", {"card0", "by-path"}, nullptr, true},
      {"render node", {"card0", "renderD128"}, nullptr, false},
      {"render node, software asked", {"renderD128"}, "1", true},
      {"render node, software asked by word", {"renderD128"}, "true", true},
      {"render node, setting off", {"renderD128"}, "0", false},
      {"render node, setting false", {"renderD128"}, "FALSE", false},
      {"render node, setting no", {"renderD128"}, "no", false},
      {"render node, setting empty", {"renderD128"}, "", false},
  };
  for (const auto& c : cases) {
    const fs::path folder = root / c.name;
    // An empty list makes an empty folder, a list that starts with null makes none. empty() is
    // asked first because front() on an empty vector is undefined.
    if (c.nodes.empty() || c.nodes.front() != nullptr) fs::create_directory(folder);
    for (const char* node : c.nodes)
      if (node != nullptr) testing::write_file(folder / node, "");
    EXPECT_EQ(graphics_are_software_only(folder, c.mesa_software), c.software_only) << c.name;
  }
  // A node the user may not open counts for nothing.
  const fs::path locked = root / "locked";
  testing::write_file(locked / "renderD128", "");
  fs::permissions(locked / "renderD128", fs::perms::none);
  // Root could open the node whatever its mode, so the check goes through
  // run_bound_by_permissions.
  testing::run_bound_by_permissions([&] { EXPECT_TRUE(graphics_are_software_only(locked, nullptr)); });
  fs::remove_all(root);
}

}  // namespace
}  // namespace quarn::gtk
