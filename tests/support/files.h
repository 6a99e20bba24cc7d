#pragma once
// Small file helpers for tests.
#include <filesystem>
#include <optional>
#include <string>

namespace quarn::testing {

std::string read_file(const std::filesystem::path& path);
// Writes the bytes, creating the parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Puts a folder first on PATH (or alone on it) for the life of the object.
class PathOverride {
 public:
  explicit PathOverride(const std::filesystem::path& folder, bool keep_rest = true);
  ~PathOverride();
  PathOverride(const PathOverride&) = delete;
  PathOverride& operator=(const PathOverride&) = delete;

 private:
  std::optional<std::string> m_saved;
};

}  // namespace quarn::testing
