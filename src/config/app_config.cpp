#include "config/app_config.h"

#include <charconv>

#include "config/build_settings.h"

namespace quarn::config {

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

namespace {

Result<unsigned long long> parse_number(std::string_view part) {
  unsigned long long value = 0;
  const bool leading_zero = part.size() > 1 && part[0] == '0';
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || leading_zero || ec != std::errc() || end != part.data() + part.size())
    return fail("invalid version number: " + std::string(part));
  return value;
}

}  // namespace

Result<SemVer> parse_semver(const std::string& text) {
  SemVer version;
  std::string_view rest = text;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
  }
  unsigned long long* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail("unexpected version form: " + text);
    auto number = parse_number(rest.substr(0, dot));
    if (!number) return number.take_error();
    *parts[i] = *number;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return version;
}

AppConfig app_config() {
  AppConfig config;
  config.identity = {
      .product_name = "Quarn",
      .package_name = "quarn-desktop",
      .version_text = "0.1.1",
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
  config.components = {{"deep-link", {{"desktop", {{"schemes", {"quarn"}}}}}}};
  config.bundle = {.targets = "all", .icons = {"icons/icon.icns", "icons/icon.ico", "icons/icon.png"}};
  return config;
}

}  // namespace quarn::config
