#pragma once
#include <gio/gio.h>

#include "gtk/shell.h"

namespace quarn::gtk {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The deep-link component's state as the start-up hook sees it.
class ShellDeepLinks : public DeepLinks {
 public:
  explicit ShellDeepLinks(Shell& shell) : m_shell(shell) {}
  void on_open_url(std::function<void(const std::string& payload)> callback) override;
  Result<std::optional<std::vector<std::string>>> get_current() override;

 private:
  Shell& m_shell;
};

// The URIs of an "open" request, as text.
std::vector<std::string> uris_of(GFile** files, int count);

// Links that arrive from the desktop while the program runs: handed to the program's subscribers,
// and raised to the pages as "deep-link://new-url" with a JSON array.
void raise_deep_links(Shell& shell, const std::vector<std::string>& uris);

}  // namespace quarn::gtk
