#include "gtk/call_access.h"

#include "access/check.h"
#include "gtk/program_page.h"

namespace quarn::gtk {

namespace {

// A sandboxed frame (by its attribute or a CSP header) has an opaque origin, whatever its address
// says. The app's own pages are local, at the top of the window only: framed inside another page
// they would lend that page their rights. Every other page is judged by its full address.
access::CallerPage caller_of(const std::string& frame_url, const std::string& frame_origin, bool top) {
  if (frame_origin == "null") return access::CallerPage::opaque();
  if (is_program_page_url(frame_url)) return top ? access::CallerPage::local() : access::CallerPage::opaque();
  return access::CallerPage::remote(frame_url);
}

}  // namespace

std::optional<access::GrantedAccess> authorize_call(const Backend& backend, const std::string& command,
                                                    const std::string& window_label, const std::string& frame_url,
                                                    const std::string& frame_origin, bool top) {
  // Each web view is labelled like its window.
  return access::check_access(backend.context.access, command, window_label, window_label,
                              caller_of(frame_url, frame_origin, top));
}

}  // namespace quarn::gtk
