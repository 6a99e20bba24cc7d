/*
 * Joins ICU's Alphabetic property with the three number categories, so that "½" (No) counts
 * although it is not alphabetic.
 */
#include "platform/unicode.h"

#include <unicode/uchar.h>

namespace quarn::platform {

bool is_unicode_alphanumeric(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(code_point);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace quarn::platform
