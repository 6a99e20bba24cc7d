/*
 * Looks up the shell's windows and delivers events to them. An event goes first to the program's
 * own listeners, then as a script to every window.
 */
#include "platform/gtk/shell_state.h"

#include <nlohmann/json.hpp>

namespace quarn::platform::gtk {

WebWindow* ShellState::find_window(const std::string& label) {
  auto found = windows.find(label);
  return found == windows.end() ? nullptr : &found->second;
}

// A linear search, as the map is keyed by label; null when no window has this view.
WebWindow* ShellState::find_window(const WebKitWebView* web_view) {
  for (auto& [label, window] : windows)
    if (window.web_view == web_view) return &window;
  return nullptr;
}

void deliver_event_to_window(WebWindow& window, const std::string& event, const std::string& json_payload) {
  // The && skips pages that have not defined the function. The payload becomes part of the script,
  // so it must be valid JSON text.
  const std::string script = "window.__quarnDeliverEvent && window.__quarnDeliverEvent(" + nlohmann::json(event).dump() +
                             ", " + json_payload + ");";
  webkit_web_view_evaluate_javascript(window.web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void deliver_event(ShellState& shell, const std::string& event, const std::string& json_payload) {
  auto [first, last] = shell.listeners.equal_range(event);
  std::vector<std::function<void(const std::string&)>> callbacks;
  // Copied before any is run, so a callback may add or remove listeners without upsetting this
  // iteration.
  for (auto it = first; it != last; ++it) callbacks.push_back(it->second);
  for (const auto& callback : callbacks) callback(json_payload);
  for (auto& [label, window] : shell.windows) deliver_event_to_window(window, event, json_payload);
}

}  // namespace quarn::platform::gtk
