#include "gtk/responsiveness_watch.h"

#include <unistd.h>

#include <optional>
#include <string_view>
#include <utility>

#include "gtk/bridge.h"
#include "gtk/crash_recovery.h"
#include "gtk/backend.h"
#include "platform/process_times.h"

namespace quarn::gtk {

namespace {

constexpr guint kTickMilliseconds = 1000;
// A page's own work may hold its process for a moment; a few seconds without any answer, spent
// working, is a hang.
constexpr gint64 kHeartbeatLimit = gint64{4} * G_USEC_PER_SEC;
// The engine reports a process unresponsive after some seconds already.
constexpr gint64 kReportedLimit = gint64{2} * G_USEC_PER_SEC;
// A silence is a hang once the page has spent this much processor time in it: a page that spins
// spends it at once, while one that only waits its turn on a busy machine, or works through a
// large task there, is left to finish.
constexpr double kSpinningSeconds = 2.0;
// Silent this long, the process is ended whatever it spends (one blocked on something that never comes).
constexpr gint64 kSilenceLimit = gint64{20} * G_USEC_PER_SEC;
constexpr std::string_view kWebProcessName = "WebKitWebProces";  // as the system shortens it

// Every web process of the program counts: the window's may have been swapped for another.
std::optional<double> web_processor_seconds() {
  return platform::descendants_processor_seconds(static_cast<int>(::getpid()), kWebProcessName);
}

void end_silence(ResponsivenessWatch& watch) {
  watch.silence_seen = 0;
  watch.processor_at_silence.reset();
}

// A new process, or a new load that may start one: nothing is owed yet.
void start_afresh(ResponsivenessWatch& watch) {
  watch.asked = 0;
  watch.unresponsive = 0;
  watch.dialog = false;
  end_silence(watch);
}

// Whether the silence, long enough to be a hang, is one: the page spent processor time in it, or it
// has gone on for too long. Where the system does not tell, every silence counts as spent.
bool spent_in_silence(const ResponsivenessWatch& watch, gint64 now) {
  if (now - watch.silence_seen >= kSilenceLimit) return true;
  const auto seconds = web_processor_seconds();
  return !seconds || !watch.processor_at_silence || *seconds - *watch.processor_at_silence >= kSpinningSeconds;
}

// Given the backend, which outlives every window: the window may have closed meanwhile.
void on_heartbeat(GObject* web_view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web_view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  if (WebWindow* window = static_cast<Backend*>(data)->find_window(WEBKIT_WEB_VIEW(web_view))) {
    window->state->responsiveness.asked = 0;
    window->state->responsiveness.dialog = false;
    window->state->responsiveness.answered = true;
    end_silence(window->state->responsiveness);
  }
}

gboolean on_tick(gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  auto& watch = state.responsiveness;
  const gint64 now = g_get_monotonic_time();
  // A tick that comes late found the program's own main loop busy (a flood of answers to hand
  // out): the heartbeat's answer may be waiting there too, and the time the program itself stood
  // still is not the page's silence.
  const gint64 late = now - std::exchange(watch.last_tick, now) - gint64{kTickMilliseconds} * 1000;
  if (late > gint64{kTickMilliseconds} * 1000 && watch.asked != 0) watch.asked += late;
  const bool overdue =
      watch.answered && watch.asked != 0 && !watch.dialog && now - watch.asked >= gint64{kTickMilliseconds} * 1000;
  // The processor time is read only once the page is overdue: the table of processes costs a little.
  if ((overdue || watch.unresponsive != 0) && watch.silence_seen == 0) {
    watch.silence_seen = now;
    watch.processor_at_silence = web_processor_seconds();
  }
  const bool silent = overdue && now - watch.asked >= kHeartbeatLimit;
  const bool reported = watch.unresponsive != 0 && now - watch.unresponsive >= kReportedLimit;
  if ((silent || reported) && spent_in_silence(watch, now)) {
    start_afresh(watch);
    end_unresponsive_web_process(state);
    return G_SOURCE_CONTINUE;
  }
  if (watch.asked == 0) {
    watch.asked = now;
    webkit_web_view_evaluate_javascript(state.web_view, "0", -1, kBridgeWorld, nullptr, nullptr, &on_heartbeat,
                                        &state.backend);
  }
  return G_SOURCE_CONTINUE;
}

void on_responsiveness(WebKitWebView* web_view, GParamSpec* /*property*/, gpointer data) {
  auto& watch = static_cast<WindowState*>(data)->responsiveness;
  if (webkit_web_view_get_is_web_process_responsive(web_view) != FALSE)
    watch.unresponsive = 0;
  else if (watch.unresponsive == 0)
    watch.unresponsive = g_get_monotonic_time();
}

gboolean on_dialog(WebKitWebView* /*web_view*/, gpointer /*dialog*/, gpointer data) {
  static_cast<WindowState*>(data)->responsiveness.dialog = true;
  return FALSE;
}

void watch_on_terminated(WebKitWebView* /*web_view*/, WebKitWebProcessTerminationReason /*reason*/, gpointer data) {
  start_afresh(static_cast<WindowState*>(data)->responsiveness);
  static_cast<WindowState*>(data)->responsiveness.answered = false;
}

void watch_on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer data) {
  auto& watch = static_cast<WindowState*>(data)->responsiveness;
  if (event == WEBKIT_LOAD_STARTED) start_afresh(watch);
  // A committed page comes from a process that runs, and whose scripts start only now: a page that
  // spins from its first script on never answers a heartbeat, yet must be caught. A heartbeat asked
  // before the commit may have gone to the process the load swapped away from, and is asked afresh.
  if (event == WEBKIT_LOAD_COMMITTED) {
    start_afresh(watch);
    watch.answered = true;
  }
}

}  // namespace

void end_web_process_when_unresponsive(WindowState& state) {
  state.responsiveness.tick = g_timeout_add(kTickMilliseconds, &on_tick, &state);
  g_signal_connect(state.web_view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), &state);
  g_signal_connect(state.web_view, "script-dialog", G_CALLBACK(on_dialog), &state);
  g_signal_connect(state.web_view, "print", G_CALLBACK(on_dialog), &state);
  g_signal_connect(state.web_view, "web-process-terminated", G_CALLBACK(watch_on_terminated), &state);
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(watch_on_load_changed), &state);
}

}  // namespace quarn::gtk
