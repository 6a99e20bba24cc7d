#pragma once
// The generated application context: everything compiled in that start-up hands to the shell.
#include <span>
#include <string>
#include <vector>

#include "access/tables.h"
#include "common/result.h"
#include "config/app_config.h"
#include "config/embedded_assets.h"

namespace quarn {

// The implicit destructor reaches nlohmann::json's (in AppConfig), which may allocate while freeing.
struct Context {  // NOLINT(bugprone-exception-escape)
  config::AppConfig config;
  config::SemVer version;
  std::vector<config::EmbeddedAsset> assets;
  std::span<const unsigned char> default_icon_png;  // 512 x 512 RGBA
  access::AccessTables access;
};

// Builds the context from the compiled-in configuration and access rules. Fails only in a
// broken build.
Result<Context> build_context();

}  // namespace quarn
