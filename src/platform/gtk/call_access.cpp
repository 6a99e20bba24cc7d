#include "platform/gtk/call_access.h"

#include "config/build_settings.h"

namespace quarn::platform::gtk {

// Interim: grants the main window's pages of the service origin and local pages.
std::optional<GrantedAccess> authorize_call(const ShellState& /*shell*/, const std::string& /*command*/,
                                            const std::string& window_label, const std::string& frame_url) {
  if (window_label != "main") return std::nullopt;
  const std::string origin = config::kServiceOrigin;
  if (frame_url.starts_with("app://localhost/") || frame_url.starts_with(origin + "/")) return GrantedAccess{};
  return std::nullopt;
}

}  // namespace quarn::platform::gtk
