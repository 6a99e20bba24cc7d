#pragma once
#include <gio/gio.h>

#include "gtk/backend.h"

namespace quarn::gtk {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The deep-link component's state as the start-up hook sees it.
class BackendDeepLinks : public DeepLinks {
 public:
  explicit BackendDeepLinks(Backend& backend) : m_backend(backend) {}
  void on_open_url(std::function<void(const std::vector<std::string>& links)> callback) override;
  Result<std::optional<std::vector<std::string>>> get_current() override;

 private:
  Backend& m_backend;
};

// The URIs of an "open" request, as text.
std::vector<std::string> uris_of(GFile** files, int count);

// Links that arrive from the desktop while the program runs: handed to the program's subscribers,
// and raised to the pages as "deep-link://new-url" with a JSON array.
void raise_deep_links(Backend& backend, const std::vector<std::string>& uris);

}  // namespace quarn::gtk
