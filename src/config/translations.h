#pragma once
// The program's own texts in the user's language, from the gettext catalogues of po/ compiled in
// at build time. English is the language they are written in and has no catalogue.
#include <string>
#include <string_view>
#include <vector>

namespace quarn::config {

// The catalogue for the first of the system's language names (most wanted first, as the desktop
// lists them: "es_ES.UTF-8", "es_ES", "es", "C") that one serves, "en" when English or nothing
// served comes first. A bare language takes its one regional catalogue ("pt" is "pt_BR"), unless
// a region of it was asked for first and has none ("zh_TW", "zh" stays English).
std::string page_language(const std::vector<std::string>& system_names, const std::vector<std::string>& available);

// The languages with a catalogue.
std::vector<std::string> catalogue_languages();

// The script a program page loads as locale.js: window.QuarnLocale = {lang, plurals, messages}.
std::string locale_script(std::string_view language);

// `text` in `language`, or `text` itself when the catalogue has none.
std::string translate(std::string_view language, std::string_view text);

}  // namespace quarn::config
