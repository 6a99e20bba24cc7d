#pragma once
// Small file helpers for tests.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace quarn::testing {

std::string read_file(const std::filesystem::path& path);
// Writes the bytes, creating the parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Every name in the folder, hidden ones included; none when there is no folder.
std::set<std::string> names_in(const std::filesystem::path& folder);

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

// Runs `job` on a thread of its own without the power to pass over permission bits, which root
// has, so that a test of a refused folder means the same for every user: capabilities belong to
// each thread, so the rest of the test keeps them.
void run_bound_by_permissions(const std::function<void()>& job);

}  // namespace quarn::testing
