#pragma once
// Whether a web view shows one of the program's own pages (app://localhost/…), judged on the
// page it has committed: a page still loading does not count yet, the one it replaces still does.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "gtk/window_state.h"

namespace quarn::gtk {

// The app's own scheme, whose pages count as the program's local pages.
inline constexpr const char* kAppScheme = "app";
inline constexpr std::string_view kOfflinePageUrl = "app://localhost/offline.html";

bool is_program_page_url(std::string_view url);

// Follows the pages the window's web view commits from now on, in `state.committed_page` and
// `state.shows_program_page`.
void track_program_page(WindowState& state);

// The language the program's own texts are shown in: the first of the desktop's languages
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) that has a catalogue, else "en".
std::string user_language();

}  // namespace quarn::gtk
