/*
 * Writes a shell script into a temporary folder, puts that folder on PATH and reads back the lines
 * the script appended.
 */
#include "support/opener_stub.h"

#include <cstdlib>
#include <fstream>

namespace quarn::testing {

OpenerStub::OpenerStub(const std::string& ending) : m_record(m_folder.path() / "runs") {
  const auto script = m_folder.path() / "xdg-open";
  // The parentheses start a subshell, so the changed IFS, which makes "$*" join with "|", does not
  // reach `ending`.
  std::ofstream(script) << "#!/bin/sh\n(IFS='|'; printf '%s\\n' \"$*\") >> '" << m_record.string() << "'\n"
                        << ending << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Comes last, once the script can be executed. Destruction runs in reverse, so PATH is restored
  // before the folder goes.
  m_path.emplace(m_folder.path());
}

std::vector<std::string> OpenerStub::runs() const {
  std::vector<std::string> runs;
  std::ifstream in(m_record);
  for (std::string line; std::getline(in, line);) runs.push_back(line);
  return runs;
}

}  // namespace quarn::testing
