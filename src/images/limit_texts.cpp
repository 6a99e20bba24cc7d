/*
 * Turns the limit a request passed into a sentence carrying the configured figure, not the amount
 * received.
 */
#include "images/limit_texts.h"

#include <algorithm>
#include <chrono>

namespace quarn::images {

namespace {

// Rounds up, so 1500 ms reads as 2 seconds and 500 ms as 1, not 0.
long long whole_seconds(std::chrono::milliseconds duration) {
  return std::chrono::ceil<std::chrono::seconds>(duration).count();
}

}  // namespace

std::string image_limit_text(platform::LimitPassed passed, const platform::HttpLimits& limits) {
  switch (passed) {
    case platform::LimitPassed::Head:
      return "Image server answer too large: its header block exceeds " + std::to_string(limits.max_head) + " bytes";
    case platform::LimitPassed::Body:
      return "Image too large: more than " + std::to_string(limits.max_body) + " bytes";
    case platform::LimitPassed::Duration:
      return "Image request not finished within " + std::to_string(whole_seconds(limits.total_timeout)) + " seconds";
    case platform::LimitPassed::Rate: {
      // The rate is whole bytes per second, rounded down: 61440 bytes over 60000 ms gives 1024.
      // The divisor is at least 1, so a zero window cannot divide by zero.
      const long long seconds = whole_seconds(limits.slow_window);
      return "Image server too slow: less than " +
             std::to_string(limits.slow_bytes / static_cast<std::size_t>(std::max<long long>(1, seconds))) +
             " bytes per second over " + std::to_string(seconds) + " seconds";
    }
  }
  // Reached only by a value outside the cases above.
  return "Image request refused by its limits";
}

}  // namespace quarn::images
