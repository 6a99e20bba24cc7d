/*
 * Passes addresses to the desktop's default handler, once access::openable_url has accepted them.
 */
#include "gtk/browser_handoff.h"

#include <gio/gio.h>

#include <string>

#include "access/opener.h"
#include "url/url.h"

namespace quarn::gtk {

Status open_with_desktop(std::string_view address) {
  auto openable = access::openable_url(address);
  if (!openable) return openable.take_error();
  g_autoptr(GError) error = nullptr;
  // Launches the address that openable_url returned, not the text passed in.
  if (!g_app_info_launch_default_for_uri(openable->c_str(), nullptr, &error)) return fail(error->message);
  return {};
}

bool is_web_address(std::string_view address) {
  auto parsed = url::parse_url(address);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

// Narrower than open_with_desktop: a mailto address is refused here whatever the opener allows.
Status open_web_address_with_desktop(std::string_view address) {
  if (!is_web_address(address)) return fail("only web addresses go to the browser");
  return open_with_desktop(address);
}

}  // namespace quarn::gtk
