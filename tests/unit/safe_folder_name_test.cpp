/*
 * Runs a table of manga titles through safe_folder_name and compares each result with the exact
 * folder name expected. The rows cover which characters stay, which become an underscore, how
 * spaces are trimmed and folded, and where a long name is cut. Long inputs and their results are
 * built by a small repeating helper, and the row's label is printed when a comparison fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "images/manga_download.h"

namespace quarn::images {
namespace {

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Order matters in the rows about length: spaces are trimmed and folded first, then the name is
// cut to 80 characters, not bytes. So 79 letters, three spaces and a "b" fold to 81 characters,
// and the cut leaves the one space at the end, which is not trimmed again.
TEST(SafeFolderName, KeepsLettersDigitsSpacesHyphensAndUnderscores) {
  struct Case {
    const char* what;
    std::string title;
    std::string expected;
  } cases[] = {
      {"empty", "", "manga"},
      {"spaces only", "     ", "manga"},
      {"punctuation only", "?!", "__"},
      {"path and dot characters", "a/b\\c:d.e..f", "a_b_c_d_e__f"},
      {"spaces trimmed and folded", "  Vol. 1/2:  The End!  ", "Vol_ 1_2_ The End_"},
      {"hyphens and underscores kept", "--a__b--", "--a__b--"},
      {"only U+0020 folds: tab, newline, no-break space", "a\tb\nc\u00A0d  e", "a_b_c_d e"},
      {"control characters", std::string("a\x01\x7F") + '\0' + "b", "a___b"},
      {"Japanese", "進撃の巨人 第1巻", "進撃の巨人 第1巻"},
      {"Cyrillic", "Война и мир", "Война и мир"},
      {"Arabic", "ألف ليلة", "ألف ليلة"},
      // Vowel signs are Alphabetic; the virama (U+094D) is not.
      {"Devanagari combining marks", "हिन्दी", "हिन_दी"},
      // A combining accent is no letter: decomposed text loses it.
      {"combining acute", "Cafe\u0301", "Cafe_"},
      {"Nd, Nl and No digits", "\u0663\u2165\u00B2", "\u0663\u2165\u00B2"},
      {"emoji and symbols, one _ per character", "😀☃©+", "____"},
      {"emoji joined by ZWJ", "👨\u200D👩", "___"},
      {"bad bytes, one _ each", "a\xFF\xFE b\xC3", "a__ b_"},
      {"overlong form and surrogate", "\xC0\xAF|\xED\xA0\x80", "______"},
      {"100 letters cut to 80", repeat("a", 100), repeat("a", 80)},
      {"80 two-byte letters kept whole", repeat("я", 100), repeat("я", 80)},
      {"80 four-byte letters kept whole", repeat("𠀀", 81), repeat("𠀀", 80)},
      {"the cut may end on a space", repeat("a", 79) + "   b", repeat("a", 79) + " "},
      {"cut counts folded spaces once", repeat("a ", 50), repeat("a ", 40)},
      {"10,000 characters", repeat("ab / ", 2000), repeat("ab _ ", 16)},
      {"long run of leading spaces", repeat(" ", 10000) + "x", "x"},
  };
  for (const auto& item : cases) EXPECT_EQ(safe_folder_name(item.title), item.expected) << item.what;
}

}  // namespace
}  // namespace quarn::images
