#pragma once
// Whether a web view shows one of the program's own pages (app://localhost/…), judged on the
// page it has committed: a page still loading does not count yet, the one it replaces still does.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace quarn::gtk {

// The app's own scheme, whose pages count as the program's local pages.
inline constexpr const char* kAppScheme = "app";
inline constexpr std::string_view kOfflinePageUrl = "app://localhost/offline.html";

bool is_program_page_url(std::string_view url);

// Follows the pages `web_view` commits from now on.
void track_program_page(WebKitWebView* web_view);
bool shows_program_page(WebKitWebView* web_view);
// The address of the page `web_view` has committed ("" before the first): while another page
// loads, webkit_web_view_get_uri already answers that one's.
std::string committed_page(WebKitWebView* web_view);

}  // namespace quarn::gtk
