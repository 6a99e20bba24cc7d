#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"

namespace quarn {
namespace {

TEST(Utf8, ValidOnlyForWellFormedScalarValues) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"é進𠀀", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE2\x82", false},          // cut short
      {"\x80", false},              // a lone continuation byte
      {"a\xFF", false},
  };
  for (const auto& item : cases) EXPECT_EQ(is_valid_utf8(item.text), item.valid) << item.text;
}

}  // namespace
}  // namespace quarn
