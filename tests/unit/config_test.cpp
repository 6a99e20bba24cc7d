#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/build_settings.h"
#include "shell/context.h"

namespace quarn::config {
namespace {

TEST(SemVer, WritesTheStandardForm) {
  struct Case {
    SemVer version;
    const char* text;
  } cases[] = {{{0, 1, 1}, "0.1.1"}, {{1, 2, 3, "beta.1", "build.5"}, "1.2.3-beta.1+build.5"}, {{10, 0, 0, "", "7"}, "10.0.0+7"}};
  for (const auto& item : cases) EXPECT_EQ(item.version.to_string(), item.text);
}

TEST(Context, CarriesTheIdentityAndTheOneWindow) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->version.to_string(), kVersion);
  EXPECT_EQ(context->config.identity.identifier, "com.velmor.quarn.desktop");
  ASSERT_EQ(context->config.windows.size(), 1U);
  const auto& window = context->config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.url.ends_with("/desktop?desktop=1"));
  EXPECT_EQ(window.inner_size.width, 1200);
  EXPECT_EQ(window.min_inner_size.height, 600);
  EXPECT_EQ(context->config.components.dump(), R"({"deep-link":{"desktop":{"schemes":["quarn"]}}})");
  EXPECT_EQ(context->default_icon_png.size() > 8, true);
}

}  // namespace
}  // namespace quarn::config
