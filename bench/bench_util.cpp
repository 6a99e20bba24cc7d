/*
 * Reads and resets this process's memory figures through the text files Linux keeps under
 * /proc/self.
 */
#include "bench_util.h"

#include <fstream>
#include <sstream>

namespace quarn::bench {

std::int64_t status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a field from matching a longer name that begins with it.
    if (!line.starts_with(field + ":")) continue;
    std::istringstream value(line.substr(field.size() + 1));
    std::int64_t kb = -1;
    value >> kb;
    return kb;
  }
  return -1;
}

void reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

}  // namespace quarn::bench
