// Which catalogue the program's own texts come from, for the languages the desktop asks for.
#include "config/translations.h"

#include <gtest/gtest.h>

namespace quarn::config {
namespace {

TEST(Translations, TheFirstLanguageWithACatalogueWins) {
  const std::vector<std::string> available = {"de", "es", "fr", "id", "ja", "pt_BR", "ru", "zh_CN"};
  const struct {
    std::vector<std::string> names;
    const char* language;
  } cases[] = {
      {{"es_ES.UTF-8", "es_ES", "es.UTF-8", "es", "C"}, "es"},
      {{"pt_BR.UTF-8", "pt_BR", "pt", "C"}, "pt_BR"},
      {{"pt", "C"}, "pt_BR"},                            // a bare language takes its one region
      {{"zh_CN.UTF-8", "zh_CN", "zh", "C"}, "zh_CN"},
      {{"zh_TW.UTF-8", "zh_TW", "zh", "C"}, "en"},       // not Simplified for Traditional
      {{"de_AT@euro", "de_AT", "de", "C"}, "de"},
      {{"nl_NL", "nl", "fr", "C"}, "fr"},                // LANGUAGE=nl:fr: the first one served
      {{"en_GB", "en", "es", "C"}, "en"},                // English first means English
      {{"C"}, "en"},
      {{}, "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_language(c.names, available), c.language) << ::testing::PrintToString(c.names);
}

TEST(Translations, EveryCatalogueIsCompiledInAndUsed) {
  EXPECT_EQ(catalogue_languages(), (std::vector<std::string>{"de", "es", "fr", "id", "ja", "pt_BR", "ru", "zh_CN"}));
  EXPECT_EQ(translate("es", "Downloaded manga"), "Manga descargados");
  EXPECT_EQ(translate("es", "a text no catalogue has"), "a text no catalogue has");
  EXPECT_EQ(translate("en", "Downloaded manga"), "Downloaded manga");
  // Russian has three plural forms, and the page is told which form each count takes.
  const std::string script = locale_script("ru");
  EXPECT_TRUE(script.starts_with("window.QuarnLocale = {\"lang\":\"ru\",\"plurals\":[2,0,1,1,1,2,")) << script.substr(0, 80);
  EXPECT_NE(script.find("[\"{count} страница\",\"{count} страницы\",\"{count} страниц\"]"), std::string::npos);
  EXPECT_EQ(locale_script("en"), "window.QuarnLocale = {\"lang\":\"en\",\"plurals\":[],\"messages\":{}};\n");
}

}  // namespace
}  // namespace quarn::config
