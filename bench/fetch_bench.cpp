// download_page called directly, without the bridge: answered from the cache, missed one at a
// time against a server that answers at once (wall and CPU time per miss), and missed by many
// threads at once against a server that waits. Prints one JSON object.
// Usage: fetch_bench HOST FAST_BUCKET SLOW_BUCKET HITS MISSES THREADS
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "images/cache_layout.h"
#include "images/page_commands.h"
#include "support/fake_app.h"

namespace {

using quarn::bench::Clock;
using quarn::bench::seconds_since;
using quarn::images::ImageRequest;

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void must(const quarn::Result<std::string>& result) {
  if (result) return;
  std::fprintf(stderr, "download_page: %s\n", result.error().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: fetch_bench HOST FAST_BUCKET SLOW_BUCKET HITS MISSES THREADS\n");
    return 2;
  }
  const std::string host = argv[1];
  const std::string fast = argv[2];
  const std::string slow = argv[3];
  const int hits = std::atoi(argv[4]);
  const int misses = std::atoi(argv[5]);
  const int threads = std::atoi(argv[6]);
  quarn::testing::FakeApp app;

  // A cached page: the first call fetches it, the rest find it on disk.
  ImageRequest cached{"hit", host, fast, "cached", 1};
  must(quarn::images::download_page(app, cached));
  std::vector<double> hit_s;
  for (int i = 0; i < hits; ++i) {
    const auto start = Clock::now();
    must(quarn::images::download_page(app, cached));
    hit_s.push_back(seconds_since(start));
  }

  // What one miss of a small image adds to the peak resident size.
  const std::int64_t rss_before_kb = quarn::bench::status_kb("VmRSS");
  quarn::bench::reset_peak_rss();
  must(quarn::images::download_page(app, ImageRequest{"peak", host, fast, "one", 1}));
  const std::int64_t miss_peak_growth_kb = quarn::bench::status_kb("VmHWM") - rss_before_kb;

  std::vector<double> miss_s;
  const double cpu_before = cpu_seconds();
  for (int page = 1; page <= misses; ++page) {
    const auto start = Clock::now();
    must(quarn::images::download_page(app, ImageRequest{"miss", host, fast, "sequential", page}));
    miss_s.push_back(seconds_since(start));
  }
  const double cpu_per_miss = (cpu_seconds() - cpu_before) / misses;

  auto start = Clock::now();
  must(quarn::images::download_page(app, ImageRequest{"slow", host, slow, "one", 1}));
  const double one_slow = seconds_since(start);
  start = Clock::now();
  std::vector<std::thread> workers;
  for (int page = 1; page <= threads; ++page)
    workers.emplace_back([&app, &host, &slow, page] {
      must(quarn::images::download_page(app,
                                        ImageRequest{"slow", host, slow, "many", static_cast<std::uint32_t>(page)}));
    });
  for (auto& worker : workers) worker.join();
  const double many_slow = seconds_since(start);

  nlohmann::json result = {{"hit_median_s", median(hit_s)},
                           {"miss_median_s", median(miss_s)},
                           {"miss_cpu_s", cpu_per_miss},
                           {"miss_peak_growth_kb", miss_peak_growth_kb},
                           {"one_slow_s", one_slow},
                           {"many_slow_s", many_slow},
                           {"threads", threads}};
  std::printf("%s\n", result.dump().c_str());
  return 0;
}
