#include "gtk/program_page.h"

#include "url/url.h"

namespace quarn::gtk {

namespace {

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  static_cast<WindowState*>(data)->shows_program_page = uri != nullptr && is_program_page_url(uri);
}

}  // namespace

bool is_program_page_url(std::string_view url) {
  auto parsed = url::parse_url(url);
  return parsed && parsed->scheme() == kAppScheme && parsed->host() == "localhost";
}

void track_program_page(WindowState& state) {
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(on_load_changed), &state);
}

}  // namespace quarn::gtk
