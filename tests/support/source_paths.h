#pragma once
// Where the tests find the checkout's files, the test CA and the interpreter.
#include <string>

namespace quarn::testing {

std::string source_dir();
// The empty string when the build trusts no test CA.
std::string test_ca_file();
// The interpreter that runs the tests' helper scripts.
std::string python_program();

}  // namespace quarn::testing
