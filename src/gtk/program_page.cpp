/*
 * Records the address of each page the web view commits and whether it is the program's own, and
 * settles the program's language once per process.
 */
#include "gtk/program_page.h"

#include <vector>

#include "config/translations.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

void program_page_on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(web_view);
  auto& state = *static_cast<WindowState*>(data);
  state.committed_page = uri != nullptr ? uri : "";
  state.shows_program_page = is_program_page_url(state.committed_page);
}

}  // namespace

bool is_program_page_url(std::string_view url) {
  auto parsed = url::parse_url(url);
  return parsed && parsed->scheme() == kAppScheme && parsed->host() == "localhost";
}

void track_program_page(WindowState& state) {
  // The handler keeps this bare pointer, so the state must outlive the connection.
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(program_page_on_load_changed), &state);
}

std::string user_language() {
  // Worked out on the first call and kept, so later changes to the environment have no effect.
  static const std::string language = [] {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
    return config::page_language(names, config::catalogue_languages());
  }();
  return language;
}

}  // namespace quarn::gtk
