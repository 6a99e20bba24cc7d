#pragma once
// What the opener may hand to the desktop's default handler.
#include <string>

#include "common/result.h"

namespace quarn::access {

// A remote page may open web, mail and telephone addresses, never local files or other
// programs' schemes.
Status check_openable_url(const std::string& url);

}  // namespace quarn::access
