#include "gtk/program_page.h"

#include "url/url.h"

namespace quarn::gtk {

namespace {

constexpr const char* kCommittedPage = "quarn-committed-page";

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer /*data*/) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  g_object_set_data_full(G_OBJECT(web_view), kCommittedPage, g_strdup(uri != nullptr ? uri : ""), g_free);
}

}  // namespace

bool is_program_page_url(std::string_view url) {
  auto parsed = url::parse_url(url);
  return parsed && parsed->scheme() == kAppScheme && parsed->host() == "localhost";
}

void track_program_page(WebKitWebView* web_view) {
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

std::string committed_page(WebKitWebView* web_view) {
  const auto* page = web_view != nullptr ? static_cast<const char*>(g_object_get_data(G_OBJECT(web_view), kCommittedPage))
                                         : nullptr;
  return page != nullptr ? page : "";
}

bool shows_program_page(WebKitWebView* web_view) { return is_program_page_url(committed_page(web_view)); }

}  // namespace quarn::gtk
