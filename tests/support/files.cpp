/*
 * Reads, writes and lists files for tests, and changes PATH for the life of an object or the
 * capabilities of one short-lived thread. PATH belongs to the whole process, so nested overrides
 * have to end in reverse order.
 */
#include "support/files.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace quarn::testing {

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, just like an empty one.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    names.insert(entry.path().filename().string());
  return names;
}

PathOverride::PathOverride(const std::filesystem::path& folder, bool keep_rest) {
  if (const char* path = std::getenv("PATH")) m_saved = path;
  std::string value = folder.string();
  // With folder "/tmp/x" and PATH "/usr/bin" this gives "/tmp/x:/usr/bin". An unset PATH adds no
  // colon, since an empty element would mean the current folder.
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

void run_bound_by_permissions(const std::function<void()>& job) {
  // The join keeps the captured references valid. An exception that leaves `job` ends the process,
  // as it cannot cross the thread.
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
      // Version 3 spreads the capability bits over two 32-bit words, hence the division and
      // remainder: number 1 is bit 1 of data[0].
      for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1U << (capability % 32));
      ::syscall(SYS_capset, &header, data);
    }
    job();
  }).join();
}

}  // namespace quarn::testing
