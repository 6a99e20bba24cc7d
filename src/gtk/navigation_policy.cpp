#include "gtk/navigation_policy.h"

#include <string>
#include <utility>

#include "access/tables.h"
#include "config/build_settings.h"
#include "gtk/backend.h"
#include "gtk/browser_handoff.h"
#include "gtk/offline_fallback.h"
#include "gtk/program_page.h"
#include "gtk/user_acts.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

// The development origins the access rules grant, in development builds only.
bool is_dev_origin(std::string_view url) {
  auto page = url::parse_url(url);
  if (!page) return false;
  for (const auto& origin : access::development_origins())
    if (auto parsed = url::parse_url(origin); parsed && page->origin() == parsed->origin()) return true;
  return false;
}

// How long a navigation (one that sends a body, a redirect) is remembered, until its refusal comes.
constexpr gint64 kNavigationRemembered = gint64{10} * G_USEC_PER_SEC;

// How the engine says that the window's rules blocked a load (not among its public error codes).
constexpr int kBlockedByRules = 104;

// The browser gets an address once per act of the user, and never what a form sent: it would
// repeat the request without its body.
void hand_to_browser(WindowState& state, const std::string& address) {
  NavigationMemory& memory = state.navigations;
  const gint64 now = g_get_monotonic_time();
  std::erase_if(memory.sends_body, [now](const auto& seen) { return now - seen.second > kNavigationRemembered; });
  if (memory.sends_body.contains(address) || !is_web_address(address)) return;
  if (!take_user_act(state)) return;
  (void)open_web_address_with_desktop(address);
}

// The engine at times drops a top-level load on its own before it commits, as a cancelled network
// request (a load that another replaced it reports in its own domain), and then shows its error
// page for the address: seen with WebKitGTK 2.50.6, about one load in ten from the offline page
// back to the service. Such a page is loaded again, once: a GET only, since a form would lose its
// body.
bool load_again_after_drop(WebKitWebView* web_view, NavigationMemory& memory, const std::string& address) {
  const gint64 now = g_get_monotonic_time();
  if (memory.sends_body.contains(address)) return false;
  if (memory.loaded_again == address && now - memory.loaded_again_at < kNavigationRemembered) return false;
  memory.loaded_again = address;
  memory.loaded_again_at = now;
  webkit_web_view_load_uri(web_view, address.c_str());
  return true;
}

// A page that is not the window's own was refused before its request left (or when its answer
// came); it shows no error page in the window either. A page of the window's own that the rules
// stopped was redirected elsewhere: the engine names the page, the redirect came just before.
gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event, const char* uri, GError* error,
                        gpointer data) {
  if (uri == nullptr) return FALSE;
  auto& state = *static_cast<WindowState*>(data);
  if (!may_show_in_window(uri)) {
    hand_to_browser(state, uri);
    return TRUE;
  }
  if (event != WEBKIT_LOAD_COMMITTED && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return load_again_after_drop(web_view, state.navigations, uri) ? TRUE : FALSE;
  if (!g_error_matches(error, WEBKIT_POLICY_ERROR, kBlockedByRules)) return FALSE;
  NavigationMemory& memory = state.navigations;
  if (g_get_monotonic_time() - memory.redirected_at < kNavigationRemembered)
    hand_to_browser(state, std::exchange(memory.redirected_to, {}));
  return TRUE;
}

// Nothing but the window's own pages stays at the top: one that came without a request the
// rules could stop (about:blank, set by a frame) gives way at once to the page it replaced.
void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  NavigationMemory& memory = static_cast<WindowState*>(data)->navigations;
  if (uri != nullptr && may_show_in_window(uri)) {
    memory.shown = uri;
    return;
  }
  if (memory.shown.empty()) return;
  WebKitBackForwardListItem* back =
      webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(web_view));
  if (back != nullptr && memory.shown == webkit_back_forward_list_item_get_uri(back))
    webkit_web_view_go_back(web_view);
  else
    webkit_web_view_load_uri(web_view, memory.shown.c_str());
}

const char* address_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Files dropped onto the window are the shell's, never a page to show.
bool is_file_address(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, "file:"); }

// An answer the engine would save as a file rather than show.
bool would_download(WebKitResponsePolicyDecision* response) {
  if (!webkit_response_policy_decision_is_mime_type_supported(response)) return true;
  SoupMessageHeaders* headers =
      webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(response));
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  const bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                          g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

gboolean decide_response(WindowState& state, WebKitResponsePolicyDecision* response) {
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
  if (top && uri != nullptr) hand_to_browser(state, uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const char* uri = address_of(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      if (uri != nullptr) hand_to_browser(state, uri);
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
      NavigationMemory& memory = state.navigations;
      if (uri != nullptr && method != nullptr && g_ascii_strcasecmp(method, "GET") != 0)
        memory.sends_body[uri] = g_get_monotonic_time();
      if (uri != nullptr && webkit_navigation_action_is_redirect(action) && !may_show_in_window(uri)) {
        memory.redirected_to = uri;
        memory.redirected_at = g_get_monotonic_time();
      }
      if (!is_file_address(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(state, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  return FALSE;
}

// window.open and the like: no second window, the address goes to the browser.
GtkWidget* on_create(WebKitWebView* /*web_view*/, WebKitNavigationAction* action, gpointer data) {
  if (const char* uri = address_of(action)) hand_to_browser(*static_cast<WindowState*>(data), uri);
  return nullptr;
}

// A file the engine would write: none is, whoever asked. One the service's page was asked to save
// by the user goes to the browser.
void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
  webkit_download_cancel(download);
  WebKitWebView* web_view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (web_view == nullptr || request == nullptr) return;
  // The address of the page that asked, as the engine sends it: no page of another origin can
  // name the service's.
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (referrer == nullptr || !is_service_page(referrer)) return;
  WebWindow* window = static_cast<Backend*>(data)->find_window(web_view);
  if (window == nullptr) return;
  if (const char* uri = webkit_uri_request_get_uri(request)) hand_to_browser(*window->state, uri);
}

}  // namespace

bool may_show_in_window(std::string_view url) {
  return is_service_page(url) || is_program_page_url(url) || is_dev_origin(url);
}

std::vector<std::string> window_page_prefixes() {
  std::vector<std::string> prefixes = {url::parse_url(config::kServiceOrigin)->origin() + "/",
                                       std::string(kAppScheme) + "://localhost/"};
  for (const auto& origin : access::development_origins()) prefixes.push_back(origin + "/");
  return prefixes;
}

void keep_window_on_service(WindowState& state) {
  watch_user_acts(state);
  g_signal_connect(state.web_view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(state.web_view, "load-failed", G_CALLBACK(on_load_failed), &state);
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(on_load_changed), &state);
  g_signal_connect(state.web_view, "create", G_CALLBACK(on_create), &state);
}

void refuse_engine_downloads(WebKitWebContext* context, Backend& backend) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

}  // namespace quarn::gtk
