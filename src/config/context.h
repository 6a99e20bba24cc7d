#pragma once
// The generated application context: everything compiled in that start-up hands to the shell.
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/access_tables.h"
#include "config/app_config.h"

namespace quarn::config {

struct EmbeddedAsset {
  std::string key;                        // "/index.html"
  std::span<const unsigned char> brotli;  // stored compressed
};

// The implicit destructor reaches nlohmann::json's (in AppConfig), which may allocate while freeing.
struct Context {  // NOLINT(bugprone-exception-escape)
  AppConfig config;
  SemVer version;
  std::vector<EmbeddedAsset> assets;
  std::span<const unsigned char> default_icon_png;  // 512 x 512 RGBA
  AccessTables access;
};

// Builds the context from the compiled-in tables. Fails only in a broken build.
Result<Context> build_context();

}  // namespace quarn::config
