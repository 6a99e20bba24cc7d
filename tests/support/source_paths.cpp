// The one test object compiled with the checkout's absolute paths: every other one compiles the same
// in any folder, so a fresh clone elsewhere reuses them from the compiler cache.
#include "support/source_paths.h"

namespace quarn::testing {

std::string source_dir() { return QUARN_SOURCE_DIR; }
std::string test_ca_file() { return QUARN_TEST_CA_FILE; }
std::string python_program() { return QUARN_PYTHON; }

}  // namespace quarn::testing
