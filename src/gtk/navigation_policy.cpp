#include "gtk/navigation_policy.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include "config/build_settings.h"
#include "gtk/browser_handoff.h"
#include "gtk/offline_fallback.h"
#include "gtk/program_page.h"
#include "gtk/user_acts.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

constexpr std::array kDevOrigins = {"http://localhost:3000", "http://127.0.0.1:3000"};

bool is_dev_origin(std::string_view url) {
  if (!config::kDevOrigins) return false;
  auto page = url::parse_url(url);
  if (!page) return false;
  for (const char* origin : kDevOrigins)
    if (page->origin() == url::parse_url(origin)->origin()) return true;
  return false;
}

constexpr const char* kKeeperKey = "quarn-window-keeper";
// How long a navigation (one that sends a body, a redirect) is remembered, until its refusal comes.
constexpr gint64 kNavigationRemembered = gint64{10} * G_USEC_PER_SEC;

// How the engine says that the window's rules blocked a load (not among its public error codes).
constexpr int kBlockedByRules = 104;

// What the window remembers of its navigations.
struct Keeper {
  std::string shown;                         // the last page committed that the window may show
  std::map<std::string, gint64> sends_body;  // addresses of recent navigations that are not a GET
  std::string redirected_to;                 // the last redirect elsewhere, and when it was asked for
  gint64 redirected_at = 0;
};

Keeper& keeper_of(WebKitWebView* web_view) {
  auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(web_view), kKeeperKey));
  if (keeper == nullptr) {
    keeper = new Keeper;
    g_object_set_data_full(G_OBJECT(web_view), kKeeperKey, keeper, [](gpointer data) { delete static_cast<Keeper*>(data); });
  }
  return *keeper;
}

// The browser gets an address once per act of the user, and never what a form sent: it would
// repeat the request without its body.
void hand_to_browser(WebKitWebView* web_view, const std::string& address) {
  auto& keeper = keeper_of(web_view);
  const gint64 now = g_get_monotonic_time();
  std::erase_if(keeper.sends_body, [now](const auto& seen) { return now - seen.second > kNavigationRemembered; });
  if (keeper.sends_body.contains(address) || !is_web_address(address)) return;
  if (!take_user_act(web_view)) return;
  (void)open_web_address_with_desktop(address);
}

// A page that is not the window's own was refused before its request left (or when its answer
// came); it shows no error page in the window either. A page of the window's own that the rules
// stopped was redirected elsewhere: the engine names the page, the redirect came just before.
gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent /*event*/, const char* uri, GError* error,
                        gpointer /*data*/) {
  if (uri == nullptr) return FALSE;
  if (!may_show_in_window(uri)) {
    hand_to_browser(web_view, uri);
    return TRUE;
  }
  if (!g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByRules)) return FALSE;
  auto& keeper = keeper_of(web_view);
  if (g_get_monotonic_time() - keeper.redirected_at < kNavigationRemembered)
    hand_to_browser(web_view, std::exchange(keeper.redirected_to, {}));
  return TRUE;
}

// Nothing but the window's own pages stays at the top: one that came without a request the
// rules could stop (about:blank, set by a frame) gives way at once to the page it replaced.
void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer /*data*/) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  auto& keeper = keeper_of(web_view);
  if (uri != nullptr && may_show_in_window(uri)) {
    keeper.shown = uri;
    return;
  }
  if (keeper.shown.empty()) return;
  WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(web_view));
  if (back != nullptr && keeper.shown == webkit_back_forward_list_item_get_uri(back))
    webkit_web_view_go_back(web_view);
  else
    webkit_web_view_load_uri(web_view, keeper.shown.c_str());
}

const char* address_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Files dropped onto the window are the shell's, never a page to show.
bool is_file_address(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, "file:"); }

// An answer the engine would save as a file rather than show.
bool would_download(WebKitResponsePolicyDecision* response) {
  if (!webkit_response_policy_decision_is_mime_type_supported(response)) return true;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(response));
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  const bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                          g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

gboolean decide_response(WebKitWebView* web_view, WebKitResponsePolicyDecision* response) {
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const bool top = webkit_response_policy_decision_is_main_frame_main_resource(response);
  // The window's own pages only, at the top (the rules stop the others before they leave; this
  // catches what they cannot name).
  if (top && (uri == nullptr || !may_show_in_window(uri))) {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
    return TRUE;
  }
  // The program writes files through its commands only. A file the service's page itself was
  // sent to goes to the browser, which asks the user where to keep it.
  if (!would_download(response)) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
  if (top && uri != nullptr) hand_to_browser(web_view, uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer /*data*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const char* uri = address_of(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      if (uri != nullptr) hand_to_browser(web_view, uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The engine does not say which frame navigates: top-level pages are judged by the rules
      // in the page's process (window_rules.h), which know.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = address_of(action);
      const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
      auto& keeper = keeper_of(web_view);
      if (uri != nullptr && method != nullptr && g_ascii_strcasecmp(method, "GET") != 0)
        keeper.sends_body[uri] = g_get_monotonic_time();
      if (uri != nullptr && webkit_navigation_action_is_redirect(action) && !may_show_in_window(uri)) {
        keeper.redirected_to = uri;
        keeper.redirected_at = g_get_monotonic_time();
      }
      if (!is_file_address(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(web_view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  return FALSE;
}

// window.open and the like: no second window, the address goes to the browser.
GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action, gpointer /*data*/) {
  if (const char* uri = address_of(action)) hand_to_browser(web_view, uri);
  return nullptr;
}

// A file the engine would write: none is, whoever asked. One the service's page was asked to save
// by the user goes to the browser.
void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer /*data*/) {
  webkit_download_cancel(download);
  WebKitWebView* web_view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (web_view == nullptr || request == nullptr) return;
  // The address of the page that asked, as the engine sends it: no page of another origin can
  // name the service's.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (referrer == nullptr || !is_service_page(referrer)) return;
  if (const char* uri = webkit_uri_request_get_uri(request)) hand_to_browser(web_view, uri);
}

}  // namespace

bool may_show_in_window(std::string_view url) {
  return is_service_page(url) || is_program_page_url(url) || is_dev_origin(url);
}

std::vector<std::string> window_page_prefixes() {
  std::vector<std::string> prefixes = {url::parse_url(config::kServiceOrigin)->origin() + "/",
                                       std::string(kAppScheme) + "://localhost/"};
  if (config::kDevOrigins)
    for (const char* origin : kDevOrigins) prefixes.push_back(std::string(origin) + "/");
  return prefixes;
}

void keep_window_on_service(WebKitWebView* web_view) {
  watch_user_acts(web_view);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(web_view, "create", G_CALLBACK(on_create), nullptr);
}

void refuse_engine_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quarn::gtk
