#pragma once
// A stand-in for the file manager opener: an `xdg-open` script put first on PATH for the
// life of the object (PATH is restored afterwards), recording every run.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_app.h"
#include "support/files.h"

namespace quarn::testing {

class OpenerStub {
 public:
  // `ending` is the shell command the script ends with ("exit 0", "exit 1", "kill -9 $$").
  explicit OpenerStub(const std::string& ending = "exit 0");
  OpenerStub(const OpenerStub&) = delete;
  OpenerStub& operator=(const OpenerStub&) = delete;

  // One entry per run: its arguments joined by "|".
  [[nodiscard]] std::vector<std::string> runs() const;
  // The runs once there are `count` of them, or after 10 s: for an opener that is not waited for.
  [[nodiscard]] std::vector<std::string> runs_by(std::size_t count) const;

 private:
  TempDir m_folder;
  std::filesystem::path m_record;
  std::optional<PathOverride> m_path;
};

}  // namespace quarn::testing
