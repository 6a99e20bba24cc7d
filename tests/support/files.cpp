#include "support/files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quarn::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

PathOverride::PathOverride(const std::filesystem::path& folder, bool keep_rest) {
  if (const char* path = std::getenv("PATH")) m_saved = path;
  std::string value = folder.string();
  if (keep_rest && m_saved) value += ":" + *m_saved;
  ::setenv("PATH", value.c_str(), 1);
}

PathOverride::~PathOverride() {
  if (m_saved) {
    ::setenv("PATH", m_saved->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

}  // namespace quarn::testing
