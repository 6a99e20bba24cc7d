#pragma once
// When the web view's helper process ends (a crash, out of memory, killed, or ended by the program
// for not answering), the window loads its page again: the page that was showing if it is one the
// window may show, else `start_url`. After three ends within ten minutes it stops reloading and
// shows the program's crash page instead, with a "Reload" button that goes back to that page. Only the program shows
// the crash page: no page (no frame) may send the window there.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "gtk/window_state.h"

namespace quarn::gtk {

inline constexpr std::string_view kCrashPageUrl = "app://localhost/crashed.html";

void recover_from_crashes(WindowState& state, std::string start_url);

// Ends a web process that stopped answering; the window recovers as from a crash.
void end_unresponsive_web_process(WindowState& state);

// The page the crash page stands in for, while it shows.
std::optional<std::string> page_before_crash(const WindowState& state);

}  // namespace quarn::gtk
