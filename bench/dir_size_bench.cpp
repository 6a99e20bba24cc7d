// get_cache_info over a large image cache, beside `du -s --apparent-size --block-size=1` of the
// same folder. Makes the tree (FOLDERS folders of FILES files of varied small sizes) under
// CACHE/images unless it is already there. Prints one JSON object.
// Usage: dir_size_bench CACHE FOLDERS FILES RUNS
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "images/cache_commands.h"
#include "support/fake_app.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quarn::bench::Clock;
using quarn::bench::seconds_since;

// Sizes 0..4095 bytes, spread so the total is not a round figure.
std::size_t file_size(int folder, int file) { return static_cast<std::size_t>((folder * 131 + file * 7919) % 4096); }

bool make_tree(const fs::path& root, int folders, int files) {
  const std::string filler(4096, 'x');
  for (int folder = 0; folder < folders; ++folder) {
    const fs::path dir = root / ("manga-" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < files; ++file) {
      const fs::path path = dir / ("page-" + std::to_string(file + 1) + ".webp");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      const std::size_t size = file_size(folder, file);
      const bool written = ::write(fd, filler.data(), size) == static_cast<ssize_t>(size);
      ::close(fd);
      if (!written) return false;
    }
  }
  return true;
}

// Runs du on the folder and gives the byte count it printed, or 0.
std::uint64_t run_du(const fs::path& folder) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = "du";
  std::string a1 = "-s", a2 = "--apparent-size", a3 = "--block-size=1", a4 = folder.string();
  char* argv[] = {program.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, "du", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  if (started != 0) return 0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: dir_size_bench CACHE FOLDERS FILES RUNS\n");
    return 2;
  }
  const fs::path cache = argv[1];
  const int folders = std::atoi(argv[2]);
  const int files = std::atoi(argv[3]);
  const int runs = std::atoi(argv[4]);

  const fs::path images = cache / "images";
  double made_s = 0;
  if (!fs::exists(images / "done")) {
    const auto start = Clock::now();
    fs::remove_all(images);
    if (!make_tree(images, folders, files)) {
      std::fprintf(stderr, "could not make the tree\n");
      return 1;
    }
    made_s = seconds_since(start);
  }

  quarn::testing::FakeApp app;
  app.app_cache = cache;
  std::uint64_t ours_bytes = 0;
  std::uint64_t du_bytes = 0;
  std::vector<double> ours_s;
  std::vector<double> du_s;
  // The first pass of each warms the kernel's caches and is not counted.
  for (int run = 0; run <= runs; ++run) {
    auto start = Clock::now();
    auto info = quarn::images::get_cache_info(app);
    const double ours = seconds_since(start);
    if (!info) {
      std::fprintf(stderr, "get_cache_info: %s\n", info.error().c_str());
      return 1;
    }
    ours_bytes = info->size_bytes;
    start = Clock::now();
    du_bytes = run_du(images);
    const double du = seconds_since(start);
    if (run > 0) {
      ours_s.push_back(ours);
      du_s.push_back(du);
    }
  }
  std::uint64_t expected = 0;
  for (int folder = 0; folder < folders; ++folder)
    for (int file = 0; file < files; ++file) expected += file_size(folder, file);

  nlohmann::json result = {{"ours_s", ours_s},         {"du_s", du_s},           {"ours_bytes", ours_bytes},
                           {"du_bytes", du_bytes},     {"file_bytes", expected}, {"made_s", made_s},
                           {"files", folders * files}, {"folders", folders}};
  std::printf("%s\n", result.dump().c_str());
  return 0;
}
