/*
 * Decides whether an asset request may be answered by putting the window's committed page through
 * the access check of a download_page call, then the request's Origin and Referer; one refusal
 * among them refuses the request.
 */
#include "gtk/asset_requester.h"

#include <array>
#include <string>

#include "gtk/call_access.h"
#include "gtk/program_page.h"

namespace quarn::gtk {

namespace {

// Pages that may fill the cache may read it.
constexpr const char* kCacheCommand = "download_page";

// The opaque origin, written "null", is passed on as the frame's origin too; for other pages the
// origin stays empty and the address alone speaks for them.
bool is_granted(Backend& backend, const std::string& label, const std::string& page) {
  return authorize_call(backend, kCacheCommand, label, page, page == "null" ? "null" : "", true).has_value();
}

}  // namespace

bool asked_by_granted_page(Backend& backend, WebKitURISchemeRequest* request) {
  WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
  const WebWindow* window = web_view != nullptr ? backend.find_window(web_view) : nullptr;
  if (window == nullptr || window->state->committed_page.empty() ||
      !is_granted(backend, window->label, window->state->committed_page))
    return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // The committed page has already passed by now, so absent headers refuse nothing.
  if (headers == nullptr) return true;
  static constexpr std::array<const char*, 2> kAskers = {"Origin", "Referer"};
  for (const char* name : kAskers) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (value != nullptr && !is_granted(backend, window->label, value)) return false;
  }
  return true;
}

}  // namespace quarn::gtk
