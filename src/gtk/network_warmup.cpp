/*
 * Finds the main window in the configuration and prefetches its host's DNS in the shared web
 * context.
 */
#include "gtk/network_warmup.h"

#include <glib.h>

#include "gtk/web_window.h"

namespace quarn::gtk {

void start_network_early(Backend& backend) {
  for (const auto& window : backend.context.config.windows) {
    if (window.label != config::kMainWindowLabel || !window.create) continue;
    g_autoptr(GUri) uri = g_uri_parse(window.url.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* host = uri != nullptr ? g_uri_get_host(uri) : nullptr;
    // An address that does not parse or names no host is skipped.
    if (host != nullptr && *host != '\0') webkit_web_context_prefetch_dns(shared_web_context(backend), host);
  }
}

}  // namespace quarn::gtk
