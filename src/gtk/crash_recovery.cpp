#include "gtk/crash_recovery.h"

#include <utility>

#include "gtk/navigation_policy.h"
#include "url/form_urlencoded.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

constexpr std::size_t kEndsBeforeGivingUp = 3;
// Counted over ten minutes, not one: a page that brings its process down every half minute or
// every few minutes (filling memory until the system ends it) must not be reloaded forever.
constexpr gint64 kWithin = gint64{10} * 60 * G_USEC_PER_SEC;

bool shows_crash_page(WebKitWebView* web_view) {
  const char* uri = webkit_web_view_get_uri(web_view);
  return uri != nullptr && std::string_view(uri).starts_with(kCrashPageUrl);
}

void recovery_on_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason, gpointer data) {
  CrashRecovery& recovery = static_cast<WindowState*>(data)->crash;
  // The program asks the engine to end the process only when it stopped answering.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !std::exchange(recovery.ending_unresponsive, false)) return;
  if (gtk_widget_in_destruction(GTK_WIDGET(web_view))) return;
  const gint64 now = g_get_monotonic_time();
  recovery.ends.push_back(now);
  while (!recovery.ends.empty() && now - recovery.ends.front() > kWithin) recovery.ends.pop_front();

  if (!shows_crash_page(web_view)) {
    const char* uri = webkit_web_view_get_uri(web_view);
    recovery.page = uri != nullptr && may_show_in_window(uri) ? uri : recovery.start_url;
  }
  if (recovery.ends.size() < kEndsBeforeGivingUp) return webkit_web_view_load_uri(web_view, recovery.page.c_str());
  const std::string crash_page =
      std::string(kCrashPageUrl) + "?" + url::serialize_form_urlencoded({{"page", recovery.page}});
  recovery.crash_page_asked = true;
  webkit_web_view_load_uri(web_view, crash_page.c_str());
}

void recovery_on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowState*>(data)->crash.crash_page_asked = false;
}

// A navigation to the crash page that the program did not start is refused before it loads.
gboolean recovery_on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || static_cast<WindowState*>(data)->crash.crash_page_asked)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) return FALSE;
  auto page = url::parse_url(uri);
  if (!page || !page->href().starts_with(kCrashPageUrl)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void recover_from_crashes(WindowState& state, std::string start_url) {
  state.crash.start_url = std::move(start_url);
  g_signal_connect(state.web_view, "web-process-terminated", G_CALLBACK(recovery_on_terminated), &state);
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(recovery_on_load_changed), &state);
  g_signal_connect(state.web_view, "decide-policy", G_CALLBACK(recovery_on_decide_policy), &state);
}

void end_unresponsive_web_process(WindowState& state) {
  state.crash.ending_unresponsive = true;
  webkit_web_view_terminate_web_process(state.web_view);
}

std::optional<std::string> page_before_crash(const WindowState& state) {
  if (!shows_crash_page(state.web_view) || state.crash.page.empty()) return std::nullopt;
  return state.crash.page;
}

}  // namespace quarn::gtk
