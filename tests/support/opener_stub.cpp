#include "support/opener_stub.h"

#include <cstdlib>
#include <fstream>

namespace quarn::testing {

OpenerStub::OpenerStub(const std::string& ending) : m_record(m_folder.path() / "runs") {
  const auto script = m_folder.path() / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\n(IFS='|'; printf '%s\\n' \"$*\") >> '" << m_record.string() << "'\n"
                        << ending << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::string path = m_folder.path().string();
  if (const char* saved = std::getenv("PATH")) {
    m_saved_path = saved;
    path += ":" + *m_saved_path;
  }
  ::setenv("PATH", path.c_str(), 1);
}

OpenerStub::~OpenerStub() {
  if (m_saved_path) {
    ::setenv("PATH", m_saved_path->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

std::vector<std::string> OpenerStub::runs() const {
  std::vector<std::string> runs;
  std::ifstream in(m_record);
  for (std::string line; std::getline(in, line);) runs.push_back(line);
  return runs;
}

}  // namespace quarn::testing
