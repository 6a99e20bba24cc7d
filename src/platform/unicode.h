#pragma once
// Unicode character properties, from ICU.

namespace quarn::platform {

// Alphabetic, or a number of general category Nd, Nl or No: a letter or digit of any script.
bool is_unicode_alphanumeric(char32_t c);

}  // namespace quarn::platform
