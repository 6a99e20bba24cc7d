#pragma once
// SHA-256 digests.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn::platform {

// The digest of `data` as 64 lower-case hexadecimal digits.
Result<std::string> sha256_hex(std::string_view data);

}  // namespace quarn::platform
