/*
 * Copies strerror's text into a string and appends the number.
 */
#include "common/system_error.h"

#include <cstring>

namespace quarn {

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace quarn
