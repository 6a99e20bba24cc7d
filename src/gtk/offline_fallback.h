#pragma once
// When a service page cannot be loaded for a network reason, the window shows the program's
// offline page instead, and goes back to that service page once the service answers again:
// tried every 30 s, whenever the desktop reports a network change, and on request.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::gtk {

// Watches the loads of `web_view`; `start_url` is where a retry goes when no load has failed.
void watch_for_offline(WebKitWebView* web_view, std::string start_url);

// Checks at once whether the service answers; if it does, the web view starts loading the page
// it was going to. `done` gets the outcome (kServiceUnreachable), on the main thread.
void retry_service_now(WebKitWebView* web_view, std::function<void(Status)> done);

// A page of the service origin, which the offline page may stand in for.
bool is_service_page(std::string_view url);
// Host not found, connection refused, reset or timed out, no route: not a certificate
// error, a cancelled load or an answer the server gave.
bool is_network_failure(const GError* error);

}  // namespace quarn::gtk
