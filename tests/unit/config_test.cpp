/*
 * Checks that a version prints as three dotted numbers, with pre-release and build parts added
 * only when they are not empty.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"

namespace quarn::config {
namespace {

TEST(SemVer, WritesTheStandardForm) {
  struct Case {
    SemVer version;
    const char* text;
  } cases[] = {{{0, 1, 1}, "0.1.1"}, {{1, 2, 3, "beta.1", "build.5"}, "1.2.3-beta.1+build.5"}, {{10, 0, 0, "", "7"}, "10.0.0+7"}};
  for (const auto& item : cases) EXPECT_EQ(item.version.to_string(), item.text);
}

}  // namespace
}  // namespace quarn::config
