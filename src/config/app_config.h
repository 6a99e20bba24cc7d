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
  std::string package_name;  // the folder name earlier builds kept the web view's data under
  std::string identifier;
  // No meaning at run time: the package's metadata (packaging/, CMakeLists.txt) says these.
  std::string description;
  std::string authors;
};

struct Size {
  double width = 0;
  double height = 0;
};

// Every field is read by the backend when it makes the window (gtk/web_window.cpp), unless its
// comment says it has no meaning here.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  Size inner_size;  // the first start's; later ones open at the size the window last had
  Size min_inner_size;
  std::optional<Size> max_inner_size;
  bool center = false;  // else the desktop places the window
  bool resizable = true;
  bool maximizable = true;  // the window manager's maximize, as far as it honours the window's hints
  bool minimizable = true;  // likewise
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;  // the first start's; later ones as the window last was
  bool always_on_top = false;
  // Web-view settings of the same window.
  bool drag_drop = true;       // the shell takes drops the page does not (gtk/drop_guard.cpp); off, the engine does
  bool incognito = false;      // an ephemeral web view: no cookies or storage kept
  bool zoom_hotkeys = false;   // Ctrl with +, - or 0 zooms the page (gtk/shortcuts.cpp)
  bool javascript = true;
  bool link_previews = true;   // no meaning here: the web engine has no link previews
  bool devtools = false;       // the engine's developer extras
};

struct SecurityConfig {
  std::optional<std::string> csp;  // a Content-Security-Policy the program's own pages (app://) carry
  bool freeze_prototype = false;   // Object.prototype frozen in every frame before the page's scripts
  // window.QuarnDesktop in every frame; off, only in the program's own pages, and a page talks to the
  // relay through its DOM events (README, the page-side API).
  bool global_script_api = true;
  // What the "asset" scheme serves: "<folder>/**", the folder an absolute path or $APPCACHE, $APPSTATE
  // or $DOWNLOAD (access/asset_scope.cpp).
  std::vector<std::string> asset_scope;
};

// No meaning at run time: packaging (cmake/, packaging/) makes the package and its icons.
struct BundleConfig {
  std::string targets;
  std::vector<std::string> icons;  // the package's icon files
};

// The implicit destructor reaches nlohmann::json's, which may allocate while freeing nested values.
struct AppConfig {  // NOLINT(bugprone-exception-escape)
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::string frontend_dist;   // no meaning at run time: the build embeds dist/ (CMakeLists.txt)
  // Component name -> settings: "deep-link" names the link schemes the program takes from the desktop
  // (gtk/run_shell.cpp; the desktop entry declares them to the desktop).
  nlohmann::json components;
  BundleConfig bundle;
};

// The one window's label; the sign-in and the access rules address it by this name.
inline constexpr const char* kMainWindowLabel = "main";

// The folder of Downloads that download_manga saves into and the offline page reads from.
inline constexpr const char* kDownloadsFolderName = "Quarn";

AppConfig app_config();

// The link schemes the deep-link component answers to, from its settings ("desktop": {"schemes"}).
std::vector<std::string> deep_link_schemes(const AppConfig& config);

}  // namespace quarn::config
