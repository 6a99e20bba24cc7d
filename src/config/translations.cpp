/*
 * Chooses the page's language and serves its texts from one embedded JSON file, an object keyed by
 * language. That file is unpacked and parsed once, at first use, and the lookups below share the
 * result. Whatever is not found falls back to English, the language the texts are written in.
 */
#include "config/translations.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/embedded.h"
#include "config/embedded_assets.h"

namespace quarn::config {

namespace {

const nlohmann::json& catalogues() {
  // Parsing with exceptions off gives a discarded value on bad JSON; that, a missing file or a
  // non-object all become an empty object, so callers can search without checking.
  static const nlohmann::json parsed = [] {
    auto text = find_embedded_asset({{"/catalogues.json", embedded::catalogues_json_brotli()}}, "/catalogues.json");
    auto json = text ? nlohmann::json::parse(text->bytes, nullptr, false) : nlohmann::json();
    return json.is_object() ? json : nlohmann::json::object();
  }();
  return parsed;
}

// "es_ES.UTF-8@euro" is "es_ES".
std::string without_codeset(const std::string& name) { return name.substr(0, name.find_first_of(".@")); }

}  // namespace

std::string page_language(const std::vector<std::string>& system_names, const std::vector<std::string>& available) {
  std::vector<std::string> regions_asked;  // languages whose asked-for region has no catalogue
  for (const auto& raw : system_names) {
    std::string name = without_codeset(raw);
    if (name.empty()) continue;
    // English ends the search even if a later name has a catalogue: "en_US", "de" gives "en".
    if (name == "C" || name == "POSIX" || name == "en" || name.starts_with("en_")) return "en";
    // An exact match comes before the region rule below, so "de_AT", "de" still finds a catalogue
    // named "de".
    if (std::find(available.begin(), available.end(), name) != available.end()) return name;
    const auto underscore = name.find('_');
    if (underscore != std::string::npos) {
      regions_asked.push_back(name.substr(0, underscore));
      continue;
    }
    // With only "pt_BR" available, "pt_PT", "pt" skips the bare name here and ends as "en", while
    // "pt" alone gives "pt_BR".
    if (std::find(regions_asked.begin(), regions_asked.end(), name) != regions_asked.end()) continue;
    std::vector<std::string> regional;
    for (const auto& language : available)
      if (language.starts_with(name + "_")) regional.push_back(language);
    // With several regional catalogues there is no ground to pick one, so the next name is tried.
    if (regional.size() == 1) return regional.front();
  }
  return "en";
}

std::vector<std::string> catalogue_languages() {
  std::vector<std::string> languages;
  for (const auto& [language, catalogue] : catalogues().items()) languages.push_back(language);
  return languages;
}

std::string locale_script(std::string_view language) {
  nlohmann::json plurals = nlohmann::json::array();
  nlohmann::json messages = nlohmann::json::object();
  const auto found = catalogues().find(std::string(language));
  if (found != catalogues().end()) {
    // A language without a catalogue keeps the empty defaults, so the script still defines
    // window.QuarnLocale.
    plurals = found->value("plurals", plurals);
    messages = found->value("messages", messages);
  }
  const auto text = [](const nlohmann::json& json) {
    // By default dump throws on invalid UTF-8; this handler writes U+FFFD instead.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  return "window.QuarnLocale = {\"lang\":" + text(std::string(language)) + ",\"plurals\":" + text(plurals) +
         ",\"messages\":" + text(messages) + "};\n";
}

std::string translate(std::string_view language, std::string_view text) {
  const auto found = catalogues().find(std::string(language));
  if (found == catalogues().end()) return std::string(text);
  const auto messages = found->find("messages");
  if (messages == found->end()) return std::string(text);
  const auto message = messages->find(std::string(text));
  // An empty message counts as untranslated, as in gettext.
  if (message == messages->end() || !message->is_string() || message->get<std::string>().empty())
    return std::string(text);
  return message->get<std::string>();
}

}  // namespace quarn::config
