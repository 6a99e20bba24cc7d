#pragma once
// Where the tests find the checkout's files and the test CA.
#include <string>

namespace quarn::testing {

std::string source_dir();
// The empty string when the build trusts no test CA.
std::string test_ca_file();

}  // namespace quarn::testing
