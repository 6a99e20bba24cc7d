#include "gtk/offline_fallback.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/app.h"
#include "config/build_settings.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

constexpr guint kRetrySeconds = 30;
// A service that is up answers a connection at once; an unroutable one may take minutes.
constexpr guint kProbeTimeoutSeconds = 10;
constexpr guint16 kHttpsPort = 443;

struct ProbeCall {
  WindowState* state;
  GObjectPtr<GCancellable> cancellable;  // cancelled once the state is gone
};

void stop_retrying(OfflineWatch& watch) {
  if (watch.timer != 0) g_source_remove(std::exchange(watch.timer, 0));
  if (watch.network_handler != 0)
    g_signal_handler_disconnect(g_network_monitor_get_default(), std::exchange(watch.network_handler, 0));
}

const std::string& service_page_to_try(const OfflineWatch& watch) {
  return watch.target.empty() ? watch.start_url : watch.target;
}

void tell_reachable(OfflineWatch& watch, bool answers) {
  watch.told_reachable = answers;
  if (watch.reachable) watch.reachable(answers);
}

void on_probe_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProbeCall> call(static_cast<ProbeCall*>(data));
  g_autoptr(GError) error = nullptr;
  GObjectPtr<GSocketConnection> connection(
      g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error));
  if (g_cancellable_is_cancelled(call->cancellable.get())) return;
  WindowState& state = *call->state;
  OfflineWatch& watch = *state.offline;
  watch.probe = {};
  auto waiting = std::exchange(watch.waiting, {});
  if (connection) {
    g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
    // Asked for by the page: back at once. Found by a check of our own: the page decides, since
    // the user may be reading.
    if (!waiting.empty())
      webkit_web_view_load_uri(state.web_view, service_page_to_try(watch).c_str());
    else if (watch.shows == OfflineShows::InPlaceOfService)
      tell_reachable(watch, true);
  } else if (watch.told_reachable && watch.shows == OfflineShows::InPlaceOfService) {
    tell_reachable(watch, false);
  }
  for (auto& done : waiting) done(connection ? Status{} : fail(kServiceUnreachable));
}

// One check at a time; its outcome answers everyone who asked meanwhile. A connection that
// opens is enough: what the server then answers is the page's business.
void start_probe(WindowState& state, std::function<void(Status)> done) {
  OfflineWatch& watch = *state.offline;
  if (done) watch.waiting.push_back(std::move(done));
  if (watch.probe) return;
  watch.probe = GObjectPtr<GCancellable>(g_cancellable_new());
  GObjectPtr<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), kProbeTimeoutSeconds);
  g_socket_client_connect_to_uri_async(client.get(), service_page_to_try(watch).c_str(), kHttpsPort, watch.probe.get(),
                                       &on_probe_done, new ProbeCall{&state, watch.probe});
}

// End-to-end test builds let a test move the regular checks (QUARN_TEST_SERVICE_CHECK_SECONDS), so
// that it need not sit out half a minute, or can keep them out of its way; the program as shipped
// always checks every 30 s.
guint retry_seconds() {
#ifdef QUARN_E2E
  if (const char* value = std::getenv("QUARN_TEST_SERVICE_CHECK_SECONDS")) {
    const std::string_view text(value);
    guint seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc{} && end == text.data() + text.size() && seconds > 0) return seconds;
  }
#endif
  return kRetrySeconds;
}

// The timer and the monitor's handler go with the watch (its destructor stops them).
void start_retrying(WindowState& state) {
  OfflineWatch& watch = *state.offline;
  if (watch.timer == 0)
    watch.timer = g_timeout_add_seconds(retry_seconds(), +[](gpointer data) -> gboolean {
      start_probe(*static_cast<WindowState*>(data), nullptr);
      return G_SOURCE_CONTINUE;
    }, &state);
  // Whatever the change: the monitor calls a machine without a default route unavailable, yet a
  // service on this machine or the local network may answer.
  if (watch.network_handler == 0)
    watch.network_handler = g_signal_connect(
        g_network_monitor_get_default(), "network-changed",
        G_CALLBACK(+[](GNetworkMonitor* /*monitor*/, gboolean /*available*/, gpointer data) {
          start_probe(*static_cast<WindowState*>(data), nullptr);
        }),
        &state);
}

gboolean offline_on_load_failed(WebKitWebView* web_view, WebKitLoadEvent /*event*/, const char* uri, GError* error,
                                gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  if (uri == nullptr || !is_service_page(uri) || !is_network_failure(error)) return FALSE;
  state.offline->target = uri;
  state.offline->shows = OfflineShows::InPlaceOfService;
  state.offline->told_reachable = false;
  start_retrying(state);
  webkit_web_view_load_uri(web_view, std::string(kOfflinePageUrl).c_str());
  return TRUE;
}

bool shows_offline_page(WebKitWebView* web_view) {
  const char* uri = webkit_web_view_get_uri(web_view);
  return uri != nullptr && std::string_view(uri).starts_with(kOfflinePageUrl);
}

// Any other page than the offline one ends the retries: the window is back, or elsewhere.
void offline_on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  OfflineWatch& watch = *static_cast<WindowState*>(data)->offline;
  if (event != WEBKIT_LOAD_COMMITTED || watch.shows == OfflineShows::Nothing) return;
  if (shows_offline_page(web_view)) return;
  watch.shows = OfflineShows::Nothing;
  stop_retrying(watch);
}

}  // namespace

OfflineWatch::~OfflineWatch() {
  stop_retrying(*this);
  if (probe) g_cancellable_cancel(probe.get());
  for (auto& done : std::exchange(waiting, {})) done(fail(kServiceUnreachable));
}

bool is_service_page(std::string_view url) {
  auto page = url::parse_url(url);
  auto service = url::parse_url(config::kServiceOrigin);
  return page && service && page->origin() == service->origin();
}

bool is_network_failure(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == G_RESOLVER_ERROR) return true;
  // A connection reset or closed before the TLS handshake ends reads as one of these; a
  // certificate the engine refuses does not (seen with WebKitGTK 2.50.6).
  if (error->domain == G_TLS_ERROR) return error->code == G_TLS_ERROR_NOT_TLS || error->code == G_TLS_ERROR_EOF;
  if (error->domain != G_IO_ERROR) return false;
  static constexpr std::array kNetworkCodes = {
      G_IO_ERROR_HOST_NOT_FOUND,   G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_CONNECTION_CLOSED,
      G_IO_ERROR_BROKEN_PIPE,      G_IO_ERROR_NOT_CONNECTED,      G_IO_ERROR_TIMED_OUT,
      G_IO_ERROR_HOST_UNREACHABLE, G_IO_ERROR_NETWORK_UNREACHABLE, G_IO_ERROR_PROXY_FAILED,
  };
  for (auto code : kNetworkCodes)
    if (error->code == code) return true;
  return false;
}

void watch_for_offline(WindowState& state, std::string start_url, std::function<void(bool)> reachable) {
  state.offline.emplace(std::move(start_url), std::move(reachable));
  g_signal_connect(state.web_view, "load-failed", G_CALLBACK(offline_on_load_failed), &state);
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(offline_on_load_changed), &state);
}

void show_offline_library(WindowState& state) {
  if (!state.offline || shows_offline_page(state.web_view)) return;
  const char* uri = webkit_web_view_get_uri(state.web_view);
  if (uri != nullptr && is_service_page(uri)) state.offline->target = uri;
  state.offline->shows = OfflineShows::ByChoice;
  stop_retrying(*state.offline);
  webkit_web_view_load_uri(state.web_view, std::string(kOfflineByChoiceUrl).c_str());
}

std::optional<std::string> page_offline_stands_in_for(const WindowState& state) {
  if (!state.offline || state.offline->shows != OfflineShows::InPlaceOfService || !shows_offline_page(state.web_view))
    return std::nullopt;
  return service_page_to_try(*state.offline);
}

void retry_service_now(WindowState& state, std::function<void(Status)> done) {
  if (!state.offline) return done(fail(kServiceUnreachable));
  start_probe(state, std::move(done));
}

}  // namespace quarn::gtk
