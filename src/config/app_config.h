#pragma once
// The application's compiled-in configuration, as plain records.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quarn::config {

struct SemVer {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::string pre_release;
  std::string build;

  [[nodiscard]] std::string to_string() const;
};

struct Identity {
  std::string product_name;
  std::string package_name;
  std::string identifier;
  std::string description;
  std::string authors;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  Size inner_size;
  Size min_inner_size;
  std::optional<Size> max_inner_size;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  // Web-view settings of the same window.
  bool drag_drop = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool javascript = true;
  bool link_previews = true;
  bool devtools = false;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  bool freeze_prototype = false;
  bool global_script_api = true;
  std::vector<std::string> asset_scope;
};

struct BundleConfig {
  std::string targets;
  std::vector<std::string> icons;  // the package's icon files
};

// The implicit destructor reaches nlohmann::json's, which may allocate while freeing nested values.
struct AppConfig {  // NOLINT(bugprone-exception-escape)
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::string frontend_dist;
  nlohmann::json components;  // component name -> settings
  BundleConfig bundle;
};

// The one window's label; the sign-in and the access rules address it by this name.
inline constexpr const char* kMainWindowLabel = "main";

// The folder of Downloads that download_manga saves into and the offline page reads from.
inline constexpr const char* kDownloadsFolderName = "Quarn";

AppConfig app_config();

}  // namespace quarn::config
