// The window's size kept between runs: what reads as kept, what another window's entry keeps, and
// how a kept size is fitted to the configured limits and the screen.
#include "shell/window_memory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_app.h"

namespace quarn {
namespace {

// Replaces the whole memory file. app_state must be set, and the directory is created first
// because opening a stream doesn't create it. The stream is a temporary, so the text is written
// out and closed before the function returns.
void write_memory(const testing::FakeApp& app, const std::string& text) {
  std::filesystem::create_directories(*app.app_state);
  std::ofstream(*app.app_state / kWindowMemoryFile) << text;
}

TEST(WindowMemory, ReadsOnlyWhatReadsAsAKeptSize) {
  struct Case {
    const char* file;
    std::optional<KeptWindow> kept;
  };
  // Comments, blank lines, other groups, spaces around a key or value and any key order are
  // accepted. One bad or missing value makes the whole entry unread, and so does a line before the
  // first group, even when [main] itself is complete.
  const Case cases[] = {
      {"[main]\nwidth=1000\nheight=700\nmaximized=true\n", KeptWindow{1000, 700, true}},
      {"# kept\n[other]\nwidth=1\n\n[main]\n height = 900 \nwidth=800\nmaximized=false", KeptWindow{800, 900, false}},
      {"[other]\nwidth=1000\nheight=700\nmaximized=true\n", std::nullopt},
      {"[main]\nwidth=0\nheight=700\nmaximized=false\n", std::nullopt},
      {"[main]\nwidth=12abc\nheight=700\nmaximized=false\n", std::nullopt},
      {"[main]\nwidth=99999\nheight=700\nmaximized=false\n", std::nullopt},
      {"[main]\nwidth=1000\nheight=700\nmaximized=yes\n", std::nullopt},
      {"[main]\nwidth=1000\nheight=700\n", std::nullopt},
      {"width=1000\n[main]\nwidth=1000\nheight=700\nmaximized=false\n", std::nullopt},
      {"[main]\nwidth 1000\nheight=700\nmaximized=false\n", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::FakeApp app;
    write_memory(app, c.file);
    const auto kept = read_kept_window(app, "main");
    // Must stop the test on a mismatch, because the next check dereferences c.kept whenever kept
    // has a value.
    ASSERT_EQ(kept.has_value(), c.kept.has_value()) << c.file;
    if (kept) EXPECT_EQ((std::tuple{kept->width, kept->height, kept->maximized}),
                        (std::tuple{c.kept->width, c.kept->height, c.kept->maximized})) << c.file;
  }
  testing::FakeApp none;
  EXPECT_FALSE(read_kept_window(none, "main"));
}

TEST(WindowMemory, KeepsBesideOtherWindowsAndOverAFileThatDoesNotRead) {
  testing::FakeApp app;
  write_memory(app, "[other]\nwidth=300\nheight=200\nmaximized=true\n[main]\nwidth=5\nheight=5\nmaximized=true\n");
  ASSERT_TRUE(keep_window(app, "main", {1000, 700, false}));
  std::ifstream file(*app.app_state / kWindowMemoryFile);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Compared as a whole, so the order of the keys, the blank line between groups and the untouched
  // [other] entry are all fixed by this test.
  EXPECT_EQ(text, "[other]\nwidth=300\nheight=200\nmaximized=true\n\n[main]\nwidth=1000\nheight=700\nmaximized=false\n");

  // Text that can't be read as a key file must not block saving: the new entry is written and
  // reads back.
  write_memory(app, "not a key file");
  ASSERT_TRUE(keep_window(app, "main", {900, 650, true}));
  const auto kept = read_kept_window(app, "main");
  ASSERT_TRUE(kept);
  EXPECT_EQ((std::tuple{kept->width, kept->height, kept->maximized}), (std::tuple{900, 650, true}));

  // Comes last because the steps above write through app_state. Without a state directory, keeping
  // the size reports an error.
  app.app_state.reset();
  EXPECT_EQ(keep_window(app, "main", {900, 650, true}).error(), "unknown path");
}

TEST(WindowMemory, FitsTheKeptSizeWithinTheLimitsAndTheScreen) {
  config::WindowConfig window;
  window.min_inner_size = {760, 600};
  const config::Size screen{1920, 1080};
  // One kept size with the configured maximum, if there is one, and the room on the screen.
  struct Case {
    KeptWindow kept;
    std::optional<config::Size> most;
    config::Size room;
    config::Size fitted;
  };
  // Width and height come out as if cut to the maximum and the room first, then raised to the
  // minimum. With a room of 640x480, 1000x700 is cut to 640x480 and raised to 760x600.
  const Case cases[] = {
      {{1000, 700}, std::nullopt, screen, {1000, 700}},
      {{5000, 4000}, std::nullopt, screen, {1920, 1080}},
      {{100, 90}, std::nullopt, screen, {760, 600}},
      {{1600, 1000}, config::Size{1400, 900}, screen, {1400, 900}},
      // A screen smaller than the minimum: the minimum wins.
      {{1000, 700}, std::nullopt, {640, 480}, {760, 600}},
  };
  for (const auto& c : cases) {
    // Set for every case, the empty ones too, since window is shared and a maximum of 1400x900
    // would otherwise carry over to the next row.
    window.max_inner_size = c.most;
    const auto fitted = fit_kept_size(window, c.kept, c.room);
    EXPECT_EQ((std::pair{fitted.width, fitted.height}), (std::pair{c.fitted.width, c.fitted.height}))
        << c.kept.width << "x" << c.kept.height;
  }
}

}  // namespace
}  // namespace quarn
