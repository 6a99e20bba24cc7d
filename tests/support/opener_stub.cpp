/*
 * Writes a shell script that appends its arguments to a file, which the methods read back afresh
 * on each call.
 */
#include "support/opener_stub.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace quarn::testing {

OpenerStub::OpenerStub(const std::string& ending) : m_record(m_folder.path() / "runs") {
  const auto script = m_folder.path() / "xdg-open";
  // The subshell keeps the changed IFS from `ending`; arguments a and b record "a|b". The
  // temporary stream closes here, so the script is complete before it can run.
  std::ofstream(script) << "#!/bin/sh\n(IFS='|'; printf '%s\\n' \"$*\") >> '" << m_record.string() << "'\n"
                        << ending << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  m_path.emplace(m_folder.path());
}

std::vector<std::string> OpenerStub::runs() const {
  std::vector<std::string> runs;
  // Before the first run there is no file, so the loop reads nothing and the result is empty.
  std::ifstream in(m_record);
  for (std::string line; std::getline(in, line);) runs.push_back(line);
  return runs;
}

std::vector<std::string> OpenerStub::runs_by(std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto seen = runs();
  while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = runs();
  }
  return seen;
}

}  // namespace quarn::testing
