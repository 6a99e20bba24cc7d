/*
 * Finds open windows by label or web view and hands events to the event streams, for one window or
 * for all.
 */
#include "gtk/backend.h"

namespace quarn::gtk {

WebWindow* Backend::find_window(const std::string& label) {
  auto found = windows.find(label);
  return found == windows.end() ? nullptr : &found->second;
}

// The map is keyed by label, so this walks it; the pointer holds until that window's entry is
// erased.
WebWindow* Backend::find_window(const WebKitWebView* web_view) {
  for (auto& [label, window] : windows)
    if (window.web_view == web_view) return &window;
  return nullptr;
}

void deliver_event_to_window(Backend& backend, WebWindow& window, const std::string& event,
                             const std::string& json_payload) {
  backend.event_streams.send(event, json_payload, webkit_web_view_get_user_content_manager(window.web_view));
}

void deliver_event(Backend& backend, const std::string& event, const std::string& json_payload) {
  backend.event_streams.send(event, json_payload);
}

}  // namespace quarn::gtk
