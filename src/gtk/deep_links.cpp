/*
 * Serves links to callbacks registered through BackendDeepLinks and to the pages as an event.
 * Launch links are kept in the backend and read with get_current; raise_deep_links leaves them
 * alone and passes later ones on, callbacks first.
 */
#include "gtk/deep_links.h"

#include <nlohmann/json.hpp>

namespace quarn::gtk {

void BackendDeepLinks::on_open_url(std::function<void(const std::vector<std::string>& links)> callback) {
  m_backend.deep_link_subscribers.push_back(std::move(callback));
}

Result<std::optional<std::vector<std::string>>> BackendDeepLinks::get_current() { return m_backend.launch_links; }

std::vector<std::string> uris_of(GFile** files, int count) {
  std::vector<std::string> uris;
  for (int i = 0; i < count; ++i) {
    g_autofree char* uri = g_file_get_uri(files[i]);
    if (uri != nullptr) uris.emplace_back(uri);
  }
  return uris;
}

void raise_deep_links(Backend& backend, const std::vector<std::string>& uris) {
  // A copy: a subscriber may subscribe again while it runs.
  const auto subscribers = backend.deep_link_subscribers;
  for (const auto& subscriber : subscribers) subscriber(uris);
  // Bytes that are not valid UTF-8 become replacement characters; the default handling would
  // throw.
  deliver_event(backend, kDeepLinkEvent,
                nlohmann::json(uris).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quarn::gtk
