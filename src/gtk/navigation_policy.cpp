#include "gtk/navigation_policy.h"

#include <array>
#include <string>

#include "config/build_settings.h"
#include "gtk/browser_handoff.h"
#include "gtk/offline_fallback.h"
#include "gtk/program_page.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

bool is_dev_origin(std::string_view url) {
  if (!config::kDevOrigins) return false;
  auto page = url::parse_url(url);
  if (!page) return false;
  static constexpr std::array kOrigins = {"http://localhost:3000", "http://127.0.0.1:3000"};
  for (const char* origin : kOrigins)
    if (page->origin() == url::parse_url(origin)->origin()) return true;
  return false;
}

// One navigation may be seen twice (as its answer comes, and as its load ends cancelled), within
// moments.
constexpr gint64 kSameNavigation = G_USEC_PER_SEC;

// The browser gets each navigation once.
void hand_to_browser_once(WindowState& state, const std::string& address) {
  BrowserHandOff& last = state.handed_to_browser;
  const gint64 now = g_get_monotonic_time();
  if (last.address == address && now - last.at < kSameNavigation) return;
  last = BrowserHandOff{address, now};
  (void)open_web_address_with_desktop(address);
}

// A foreign page that could not be loaded shows no error page in the window either.
gboolean on_load_failed(WebKitWebView* /*web_view*/, WebKitLoadEvent /*event*/, const char* uri, GError* /*error*/,
                        gpointer data) {
  if (uri == nullptr || may_show_in_window(uri)) return FALSE;
  hand_to_browser_once(*static_cast<WindowState*>(data), uri);
  return TRUE;
}

// Files dropped onto the window are the shell's, never a page to show.
bool is_file_address(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr && g_str_has_prefix(uri, "file:");
}

// A new window's address, to the browser if it is a web address.
void hand_over(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr) (void)open_web_address_with_desktop(uri);
}

gboolean on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      hand_over(webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      if (!is_file_address(
              webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision))))
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // The engine asks about every frame's navigations alike and does not say which frame, and
      // as a load starts the window's address is not yet the new one: a top-level navigation
      // elsewhere (redirects included) is caught when its answer comes, before anything is shown.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (uri == nullptr || may_show_in_window(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      hand_to_browser_once(*static_cast<WindowState*>(data), uri);
      return TRUE;
    }
  }
  return FALSE;
}

// window.open and the like: no second window, the address goes to the browser.
GtkWidget* on_create(WebKitWebView* /*web_view*/, WebKitNavigationAction* action, gpointer /*data*/) {
  hand_over(action);
  return nullptr;
}

}  // namespace

bool may_show_in_window(std::string_view url) {
  return is_service_page(url) || is_program_page_url(url) || is_dev_origin(url);
}

void keep_window_on_service(WindowState& state) {
  g_signal_connect(state.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(state.web_view, "load-failed", G_CALLBACK(on_load_failed), &state);
  g_signal_connect(state.web_view, "create", G_CALLBACK(on_create), &state);
}

}  // namespace quarn::gtk
