#include "gtk/responsiveness_watch.h"

#include <utility>

#include "gtk/bridge.h"
#include "gtk/crash_recovery.h"

namespace quarn::gtk {

namespace {

constexpr const char* kWatchKey = "quarn-responsiveness-watch";
constexpr guint kTickMilliseconds = 1000;
// A page's own work may hold its process for a moment; a few seconds without any answer is a hang.
constexpr gint64 kHeartbeatLimit = gint64{4} * G_USEC_PER_SEC;
// The engine reports a process unresponsive after some seconds already.
constexpr gint64 kReportedLimit = gint64{2} * G_USEC_PER_SEC;

struct Watch {
  WebKitWebView* web_view = nullptr;  // the owner of this watch
  guint tick = 0;
  gint64 asked = 0;       // when the unanswered heartbeat went out; 0 with none out
  gint64 unresponsive = 0;  // since when the engine reports the process unresponsive; 0 while it answers
  // A page's dialog (alert, print) holds its process until the user answers: no heartbeat is owed
  // until one has come back after it.
  bool dialog = false;
  gint64 last_tick = 0;

  ~Watch() {
    if (tick != 0) g_source_remove(tick);
  }
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  Watch(Watch&&) = delete;
  Watch& operator=(Watch&&) = delete;
};

Watch* watch_of(GObject* web_view) { return static_cast<Watch*>(g_object_get_data(web_view, kWatchKey)); }

// A new process, or a new load that may start one: nothing is owed yet.
void start_afresh(Watch& watch) {
  watch.asked = 0;
  watch.unresponsive = 0;
  watch.dialog = false;
}

// The web view is held by the evaluation until it answers, so its watch is still there.
void on_heartbeat(GObject* web_view, GAsyncResult* result, gpointer /*data*/) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web_view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  if (Watch* watch = watch_of(web_view)) {
    watch->asked = 0;
    watch->dialog = false;
  }
}

gboolean on_tick(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const gint64 now = g_get_monotonic_time();
  // A tick that comes late found the program's own main loop busy (a flood of answers to hand
  // out): the heartbeat's answer may be waiting there too, so it is asked for afresh.
  if (now - std::exchange(watch.last_tick, now) > 2 * gint64{kTickMilliseconds} * 1000) watch.asked = 0;
  const bool silent = watch.asked != 0 && !watch.dialog && now - watch.asked >= kHeartbeatLimit;
  const bool reported = watch.unresponsive != 0 && now - watch.unresponsive >= kReportedLimit;
  if (silent || reported) {
    start_afresh(watch);
    end_unresponsive_web_process(watch.web_view);
    return G_SOURCE_CONTINUE;
  }
  if (watch.asked == 0) {
    watch.asked = now;
    webkit_web_view_evaluate_javascript(watch.web_view, "0", -1, kBridgeWorld, nullptr, nullptr, &on_heartbeat,
                                        nullptr);
  }
  return G_SOURCE_CONTINUE;
}

void on_responsiveness(WebKitWebView* web_view, GParamSpec* /*property*/, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (webkit_web_view_get_is_web_process_responsive(web_view) != FALSE)
    watch.unresponsive = 0;
  else if (watch.unresponsive == 0)
    watch.unresponsive = g_get_monotonic_time();
}

gboolean on_dialog(WebKitWebView* /*web_view*/, gpointer /*dialog*/, gpointer data) {
  static_cast<Watch*>(data)->dialog = true;
  return FALSE;
}

void on_terminated(WebKitWebView* /*web_view*/, WebKitWebProcessTerminationReason /*reason*/, gpointer data) {
  start_afresh(*static_cast<Watch*>(data));
}

void on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) start_afresh(*static_cast<Watch*>(data));
}

}  // namespace

void end_web_process_when_unresponsive(WebKitWebView* web_view) {
  auto* watch = new Watch;
  watch->web_view = web_view;
  g_object_set_data_full(G_OBJECT(web_view), kWatchKey, watch, [](gpointer data) { delete static_cast<Watch*>(data); });
  watch->tick = g_timeout_add(kTickMilliseconds, &on_tick, watch);
  g_signal_connect(web_view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), watch);
  g_signal_connect(web_view, "script-dialog", G_CALLBACK(on_dialog), watch);
  g_signal_connect(web_view, "print", G_CALLBACK(on_dialog), watch);
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_terminated), watch);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), watch);
}

}  // namespace quarn::gtk
