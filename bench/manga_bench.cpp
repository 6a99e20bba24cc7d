// download_manga of PAGES pages from a loopback HTTPS server: a cold run (empty cache), then a
// run with every page cached, each into a fresh download folder, with this process's peak
// resident size during each. Prints one JSON object.
// Usage: manga_bench HOST BUCKET PAGES RUNS   (xdg-open on PATH must be a stub that exits 0)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "images/manga_download.h"
#include "support/fake_app.h"

namespace {

using quarn::bench::Clock;

struct Pass {
  double seconds = 0;
  std::int64_t rss_before_kb = 0;
  std::int64_t peak_kb = 0;
};

// One download_manga call; exits the program when it fails or answers the wrong page count.
Pass timed_download(const quarn::testing::FakeApp& app, const quarn::images::MangaDownloadRequest& request) {
  std::filesystem::remove_all(*app.downloads / "Quarn");
  Pass pass;
  pass.rss_before_kb = quarn::bench::status_kb("VmRSS");
  quarn::bench::reset_peak_rss();
  const auto start = Clock::now();
  auto result = quarn::images::download_manga(app, request);
  pass.seconds = quarn::bench::seconds_since(start);
  pass.peak_kb = quarn::bench::status_kb("VmHWM");
  if (!result || result->pages != request.pages) {
    std::fprintf(stderr, "download_manga: %s\n", result ? "wrong page count" : result.error().c_str());
    std::exit(1);
  }
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: manga_bench HOST BUCKET PAGES RUNS\n");
    return 2;
  }
  quarn::images::MangaDownloadRequest request{"bench",  argv[1],       argv[2],
                                              "photos", "Bench manga", static_cast<std::uint32_t>(std::atoi(argv[3]))};
  const int runs = std::atoi(argv[4]);

  nlohmann::json cold = nlohmann::json::array();
  nlohmann::json cached = nlohmann::json::array();
  auto record = [](const Pass& pass) {
    return nlohmann::json{{"s", pass.seconds}, {"rss_before_kb", pass.rss_before_kb}, {"peak_kb", pass.peak_kb}};
  };
  for (int run = 0; run < runs; ++run) {
    quarn::testing::FakeApp app;  // an empty cache each time
    cold.push_back(record(timed_download(app, request)));
    cached.push_back(record(timed_download(app, request)));
    if (app.events().size() != 2 * request.pages) {
      std::fprintf(stderr, "expected %u progress events per run\n", request.pages);
      return 1;
    }
  }
  std::printf("%s\n", nlohmann::json{{"cold", cold}, {"cached", cached}}.dump().c_str());
  return 0;
}
