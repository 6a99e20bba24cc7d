#pragma once
// How an image request that passed one of its limits reads to the page.
#include <string>

#include "platform/http.h"

namespace quarn::images {

// "Image too large: more than 104857600 bytes", "Image server too slow: less than 1024 bytes per
// second over 60 seconds", ... with the figures of `limits`.
std::string image_limit_text(platform::LimitPassed passed, const platform::HttpLimits& limits);

}  // namespace quarn::images
