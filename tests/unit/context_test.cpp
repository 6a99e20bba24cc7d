// The application context start-up hands to the window shell: the compiled-in configuration, the
// build's version, the icon and the program's own pages.
#include "shell/context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/image_size.h"
#include "config/app_config.h"
#include "config/build_settings.h"
#include "config/embedded_assets.h"
#include "support/source_paths.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(Context, HoldsTheConfigurationTheBuildsVersionAndTheRepositorysIcon) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  const config::AppConfig compiled_in = config::app_config();
  EXPECT_EQ(context->config.identity.identifier, compiled_in.identity.identifier);
  ASSERT_EQ(context->config.windows.size(), compiled_in.windows.size());
  for (std::size_t i = 0; i < compiled_in.windows.size(); ++i) {
    EXPECT_EQ(context->config.windows[i].label, compiled_in.windows[i].label);
    EXPECT_EQ(context->config.windows[i].url, compiled_in.windows[i].url);
  }
  EXPECT_EQ(context->config.components, compiled_in.components);
  // The sign-in and the access rules address the one window by this label.
  ASSERT_EQ(context->config.windows.size(), 1U);
  EXPECT_EQ(context->config.windows.front().label, config::kMainWindowLabel);
  EXPECT_EQ(context->version.to_string(), config::kVersion);

  const std::string icon = read_file(fs::path(testing::source_dir()) / "icons" / "icon.png");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(context->default_icon_png.data()), context->default_icon_png.size()),
            icon);
  EXPECT_EQ(image_size(icon), (ImageSize{512, 512}));
  // The identifier names the desktop entry the package installs, which the dock's progress and the
  // desktop's launchers address.
  EXPECT_TRUE(fs::exists(fs::path(testing::source_dir()) / "packaging" /
                         (context->config.identity.identifier + ".desktop.in")))
      << context->config.identity.identifier;
}

// Every file of dist/, decompressed, under its path there; "/" is index.html; nothing else.
TEST(EmbeddedAssets, ServeTheFilesOfDistAndNothingElse) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  const fs::path dist = fs::path(testing::source_dir()) / "dist";
  const std::map<std::string, std::string> mime_types = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}};
  std::map<std::string, std::string> files;  // the address of each file of dist/ -> its bytes
  for (const auto& entry : fs::recursive_directory_iterator(dist))
    if (entry.is_regular_file()) files["/" + entry.path().lexically_relative(dist).generic_string()] = read_file(entry.path());
  ASSERT_TRUE(files.contains("/crashed.html"));
  ASSERT_TRUE(files.contains("/index.html"));

  std::map<std::string, std::string> served;
  for (const auto& asset : context->assets) {
    auto found = config::find_embedded_asset(context->assets, asset.key);
    ASSERT_TRUE(found) << asset.key;
    served[asset.key] = found->bytes;
    const auto type = mime_types.find(fs::path(asset.key).extension().string());
    EXPECT_EQ(found->mime_type, type != mime_types.end() ? type->second : "application/octet-stream") << asset.key;
  }
  EXPECT_EQ(served, files);

  auto root = config::find_embedded_asset(context->assets, "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->bytes, files["/index.html"]);
  for (const char* path : {"/other.html", "/index.htm", "/../index.html", "index.html", "/dist/index.html"})
    EXPECT_FALSE(config::find_embedded_asset(context->assets, path)) << path;
}

}  // namespace
}  // namespace quarn
