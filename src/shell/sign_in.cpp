#include "shell/sign_in.h"

#include <algorithm>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/build_settings.h"
#include "url/form_urlencoded.h"

namespace quarn {
namespace {

// A later launch's links count only as a whole: every one an absolute URL, or nothing.
std::optional<std::vector<url::Url>> read_notification(const std::vector<std::string>& links) {
  std::vector<url::Url> batch;
  batch.reserve(links.size());
  for (const std::string& link : links) {
    auto url = url::parse_url(link);
    if (!url) return std::nullopt;
    batch.push_back(std::move(*url));
  }
  return batch;
}

}  // namespace

void complete_google_sign_in(const App& app, const std::vector<url::Url>& batch) {
  const auto link = std::find_if(batch.begin(), batch.end(), [](const url::Url& url) {
    return url.scheme() == "quarn" && url.host() == "auth";
  });
  if (link == batch.end()) return;

  std::optional<std::string> ticket;
  for (auto& [key, value] : url::parse_form_urlencoded(link->query().value_or(""))) {
    if (key == "ticket") {
      ticket = std::move(value);
      break;
    }
  }
  if (!ticket) return;

  const auto completion = url::parse_url(std::string(config::kServiceOrigin) + "/desktop/google/complete");
  if (!completion) return;
  const std::string target =
      completion->href() + "?" + url::serialize_form_urlencoded({{"desktop", "1"}, {"ticket", *ticket}});

  const auto window = app.get_window(config::kMainWindowLabel);
  if (!window) return;
  static_cast<void>(window->navigate(target));
  static_cast<void>(window->set_focus());
}

Status setup_deep_link_sign_in(SetupContext& setup) {
  // The callback outlives this call, so it keeps a handle of its own.
  setup.deep_links.on_open_url([app = setup.app](const std::vector<std::string>& links) {
    if (auto batch = read_notification(links)) complete_google_sign_in(*app, *batch);
  });

  // Asked only after subscribing, so that no link falls between the two.
  auto current = setup.deep_links.get_current();
  if (current && *current) {
    std::vector<url::Url> batch;
    for (const std::string& text : **current) {
      if (auto url = url::parse_url(text)) batch.push_back(std::move(*url));
    }
    complete_google_sign_in(*setup.app, batch);
  }
  return {};
}

}  // namespace quarn
