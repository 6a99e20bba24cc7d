#pragma once
// Small helpers shared by the benchmark programs: timing, this process's memory, JSON output.
#include <chrono>
#include <cstdint>
#include <string>

namespace quarn::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
std::int64_t status_kb(const std::string& field);

// Starts the peak resident size (VmHWM) afresh from the current size.
void reset_peak_rss();

}  // namespace quarn::bench
