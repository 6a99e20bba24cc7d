/*
 * Fills the configuration record from compiled-in values and reads the link schemes back out of
 * its JSON part. app_config builds a fresh record on each call, so a caller's change stays in its
 * own copy.
 */
#include "config/app_config.h"

#include "config/build_settings.h"

namespace quarn::config {

std::string SemVer::to_string() const {
  // Version 1.2.3 with pre-release "rc.1" and build "5" gives "1.2.3-rc.1+5"; an empty part also
  // drops its sign.
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

AppConfig app_config() {
  AppConfig config;
  config.identity = {
      .product_name = "Quarn",
      .package_name = "quarn-desktop",
      .identifier = "com.velmor.quarn.desktop",
      .description = "Quarn desktop manga reader",
      .authors = "Quarn",
  };

  WindowConfig main;
  main.label = kMainWindowLabel;
  main.url = std::string(kServiceOrigin) + "/desktop?desktop=1";
  main.title = "Quarn";
  main.inner_size = {1200, 820};
  main.min_inner_size = {760, 600};
  config.windows.push_back(main);

  config.security.asset_scope = {"$APPCACHE/**"};
  config.frontend_dist = "../dist";
  // A braced list of string-and-value pairs becomes a JSON object, other lists an array:
  // {"deep-link": {"desktop": {"schemes": ["quarn"]}}}.
  config.components = {{"deep-link", {{"desktop", {{"schemes", {"quarn"}}}}}}};
  config.bundle = {.targets = "all", .icons = {"icons/icon.png"}};
  return config;
}

std::vector<std::string> deep_link_schemes(const AppConfig& config) {
  std::vector<std::string> schemes;
  const auto component = config.components.find("deep-link");
  // Each level is checked for its type before the next lookup, so settings of another shape give
  // an empty list.
  if (component == config.components.end() || !component->is_object()) return schemes;
  const auto desktop = component->find("desktop");
  if (desktop == component->end() || !desktop->is_object()) return schemes;
  const auto listed = desktop->find("schemes");
  if (listed == desktop->end() || !listed->is_array()) return schemes;
  for (const auto& scheme : *listed)
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  return schemes;
}

}  // namespace quarn::config
