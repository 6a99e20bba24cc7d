#pragma once
#include <string>

namespace quarn {

// The system's description of an error number, in the program's standard form:
// "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

}  // namespace quarn
