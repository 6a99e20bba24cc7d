/*
 * Turns the calling frame's address, origin and place in its page into a caller through the
 * backend's kept callers, then returns unchanged what the access check decides for the command and
 * window.
 */
#include "gtk/call_access.h"

#include "access/check.h"

namespace quarn::gtk {

std::optional<access::GrantedAccess> authorize_call(Backend& backend, const std::string& command,
                                                    const std::string& window_label, const std::string& frame_url,
                                                    const std::string& frame_origin, bool top) {
  // Each web view is labelled like its window.
  return access::check_access(backend.context.access, command, window_label, window_label,
                              backend.caller_pages.of(frame_url, frame_origin, top));
}

}  // namespace quarn::gtk
