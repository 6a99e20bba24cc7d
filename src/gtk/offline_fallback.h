#pragma once
// When a service page cannot be loaded for a network reason, the window shows the program's
// offline page instead. The service is tried every 30 s and whenever the desktop reports a
// network change; once it answers, the page hears of it ("service-reachable") and decides
// whether to go back. A retry the page asks for goes back at once. The library may also be opened
// by choice while the service answers; the window then keeps the service page it left, for the
// way back, and the service is not tried on its own.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "gtk/window_state.h"

namespace quarn::gtk {

// Raised to the program's own page in the window when the service answers again, and when a later
// check finds it gone again.
inline constexpr const char* kServiceReachableEvent = "service-reachable";
inline constexpr const char* kServiceUnreachableEvent = "service-unreachable";

// Watches the loads of the window's web view; `start_url` is where a retry goes when no load has
// failed. `reachable` is called when a check of its own finds the service answering again (true),
// and when a later one finds it gone again (false).
void watch_for_offline(WindowState& state, std::string start_url, std::function<void(bool answers)> reachable);

// The offline library opened by the user's choice, which its header tells from a service out of reach.
inline constexpr std::string_view kOfflineByChoiceUrl = "app://localhost/offline.html?by=choice";

// Shows the offline library in place of the service's page, by the user's choice.
void show_offline_library(WindowState& state);

// The service page the offline page stands in for, while it does so because the service could
// not be reached: a reload goes there rather than to the offline page.
std::optional<std::string> page_offline_stands_in_for(const WindowState& state);

// Checks at once whether the service answers; if it does, the web view starts loading the page
// it was going to. `done` gets the outcome (kServiceUnreachable), on the main thread.
void retry_service_now(WindowState& state, std::function<void(Status)> done);

// A page of the service origin, which the offline page may stand in for.
bool is_service_page(std::string_view url);
// Host not found, connection refused, reset or timed out, no route: not a certificate
// error, a cancelled load or an answer the server gave.
bool is_network_failure(const GError* error);

}  // namespace quarn::gtk
