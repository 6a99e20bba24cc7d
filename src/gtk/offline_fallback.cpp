#include "gtk/offline_fallback.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "common/app.h"
#include "config/build_settings.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

constexpr const char* kFallbackKey = "quarn-offline-fallback";
constexpr guint kRetrySeconds = 30;
// A service that is up answers a connection at once; an unroutable one may take minutes.
constexpr guint kProbeTimeoutSeconds = 10;
constexpr guint16 kHttpsPort = 443;

struct Fallback {
  WebKitWebView* web_view = nullptr;  // owns this record
  std::string start_url;
  std::string target;  // the service page the window was going to
  bool offline = false;  // the offline page stands in for `target`
  bool chosen = false;   // the offline page was opened by the user's choice
  std::function<void()> reachable;
  guint timer = 0;
  gulong network_handler = 0;
  GObjectPtr<GCancellable> probe;  // the check under way, if any
  std::vector<std::function<void(Status)>> waiting;

  Fallback(WebKitWebView* view, std::string start, std::function<void()> on_reachable)
      : web_view(view), start_url(std::move(start)), reachable(std::move(on_reachable)) {}
  Fallback(const Fallback&) = delete;
  Fallback& operator=(const Fallback&) = delete;
  ~Fallback();
};

struct ProbeCall {
  Fallback* fallback;
  GObjectPtr<GCancellable> cancellable;  // cancelled once `fallback` is gone
};

void stop_retrying(Fallback& fallback) {
  if (fallback.timer != 0) g_source_remove(std::exchange(fallback.timer, 0));
  if (fallback.network_handler != 0)
    g_signal_handler_disconnect(g_network_monitor_get_default(), std::exchange(fallback.network_handler, 0));
}

Fallback::~Fallback() {
  stop_retrying(*this);
  if (probe) g_cancellable_cancel(probe.get());
  for (auto& done : std::exchange(waiting, {})) done(fail(kServiceUnreachable));
}

void on_probe_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProbeCall> call(static_cast<ProbeCall*>(data));
  g_autoptr(GError) error = nullptr;
  GObjectPtr<GSocketConnection> connection(
      g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error));
  if (g_cancellable_is_cancelled(call->cancellable.get())) return;
  Fallback& fallback = *call->fallback;
  fallback.probe = {};
  auto waiting = std::exchange(fallback.waiting, {});
  if (connection) {
    g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
    // Asked for by the page: back at once. Found by a check of our own: the page decides, since
    // the user may be reading.
    if (!waiting.empty())
      webkit_web_view_load_uri(fallback.web_view,
                               (fallback.target.empty() ? fallback.start_url : fallback.target).c_str());
    else if (fallback.offline && fallback.reachable)
      fallback.reachable();
  }
  for (auto& done : waiting) done(connection ? Status{} : fail(kServiceUnreachable));
}

// One check at a time; its outcome answers everyone who asked meanwhile. A connection that
// opens is enough: what the server then answers is the page's business.
void start_probe(Fallback& fallback, std::function<void(Status)> done) {
  if (done) fallback.waiting.push_back(std::move(done));
  if (fallback.probe) return;
  fallback.probe = GObjectPtr<GCancellable>(g_cancellable_new());
  GObjectPtr<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), kProbeTimeoutSeconds);
  const std::string& url = fallback.target.empty() ? fallback.start_url : fallback.target;
  g_socket_client_connect_to_uri_async(client.get(), url.c_str(), kHttpsPort, fallback.probe.get(), &on_probe_done,
                                       new ProbeCall{&fallback, fallback.probe});
}

void start_retrying(Fallback& fallback) {
  if (fallback.timer == 0)
    fallback.timer = g_timeout_add_seconds(kRetrySeconds, +[](gpointer data) -> gboolean {
      start_probe(*static_cast<Fallback*>(data), nullptr);
      return G_SOURCE_CONTINUE;
    }, &fallback);
  // Whatever the change: the monitor calls a machine without a default route unavailable, yet a
  // service on this machine or the local network may answer.
  if (fallback.network_handler == 0)
    fallback.network_handler = g_signal_connect(
        g_network_monitor_get_default(), "network-changed",
        G_CALLBACK(+[](GNetworkMonitor* /*monitor*/, gboolean /*available*/, gpointer data) {
          start_probe(*static_cast<Fallback*>(data), nullptr);
        }),
        &fallback);
}

gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent /*event*/, const char* uri, GError* error,
                        gpointer data) {
  auto& fallback = *static_cast<Fallback*>(data);
  if (uri == nullptr || !is_service_page(uri) || !is_network_failure(error)) return FALSE;
  fallback.target = uri;
  fallback.offline = true;
  fallback.chosen = false;
  start_retrying(fallback);
  webkit_web_view_load_uri(web_view, std::string(kOfflinePageUrl).c_str());
  return TRUE;
}

bool shows_offline_page(WebKitWebView* web_view) {
  const char* uri = webkit_web_view_get_uri(web_view);
  return uri != nullptr && std::string_view(uri).starts_with(kOfflinePageUrl);
}

// Any other page than the offline one ends the retries: the window is back, or elsewhere.
void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  auto& fallback = *static_cast<Fallback*>(data);
  if (event != WEBKIT_LOAD_COMMITTED || (!fallback.offline && !fallback.chosen)) return;
  if (shows_offline_page(web_view)) return;
  fallback.offline = false;
  fallback.chosen = false;
  stop_retrying(fallback);
}

Fallback* fallback_of(WebKitWebView* web_view) {
  return static_cast<Fallback*>(g_object_get_data(G_OBJECT(web_view), kFallbackKey));
}

}  // namespace

bool is_service_page(std::string_view url) {
  auto page = url::parse_url(url);
  auto service = url::parse_url(config::kServiceOrigin);
  return page && service && page->origin() == service->origin();
}

bool is_network_failure(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == G_RESOLVER_ERROR) return true;
  // A connection reset or closed before the TLS handshake ends reads as one of these; a
  // certificate the engine refuses does not.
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

void watch_for_offline(WebKitWebView* web_view, std::string start_url, std::function<void()> reachable) {
  auto* fallback = new Fallback(web_view, std::move(start_url), std::move(reachable));
  g_object_set_data_full(G_OBJECT(web_view), kFallbackKey, fallback,
                         [](gpointer data) { delete static_cast<Fallback*>(data); });
  g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), fallback);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), fallback);
}

void show_offline_library(WebKitWebView* web_view) {
  Fallback* fallback = fallback_of(web_view);
  if (fallback == nullptr || shows_offline_page(web_view)) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  if (uri != nullptr && is_service_page(uri)) fallback->target = uri;
  fallback->offline = false;
  fallback->chosen = true;
  stop_retrying(*fallback);
  webkit_web_view_load_uri(web_view, std::string(kOfflinePageUrl).c_str());
}

std::optional<std::string> page_offline_stands_in_for(WebKitWebView* web_view) {
  Fallback* fallback = fallback_of(web_view);
  if (fallback == nullptr || !fallback->offline || !shows_offline_page(web_view)) return std::nullopt;
  return fallback->target.empty() ? fallback->start_url : fallback->target;
}

void retry_service_now(WebKitWebView* web_view, std::function<void(Status)> done) {
  auto* fallback = fallback_of(web_view);
  if (fallback == nullptr) return done(fail(kServiceUnreachable));
  start_probe(*fallback, std::move(done));
}

}  // namespace quarn::gtk
