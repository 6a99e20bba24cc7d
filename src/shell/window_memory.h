#pragma once
// What the program keeps of its window between runs: its size and whether it was maximized, not
// its position (Wayland gives a window none). Kept in the state folder as a small key file, one
// group per window label, and written whole under its final name:
//   [main]
//   width=1000
//   height=700
//   maximized=false
// A missing or unreadable file is no memory: the window opens as configured.
#include <optional>
#include <string_view>

#include "common/app.h"
#include "common/result.h"
#include "config/app_config.h"

namespace quarn {

inline constexpr const char* kWindowMemoryFile = "window.ini";

struct KeptWindow {
  int width = 0;  // the inner size when last neither maximized nor full screen, logical pixels
  int height = 0;
  bool maximized = false;
};

std::optional<KeptWindow> read_kept_window(const App& app, std::string_view label);

// Keeps `kept` for the window `label`, beside what is kept for other windows.
Status keep_window(const App& app, std::string_view label, const KeptWindow& kept);

// The inner size the window opens at: the kept one within the configured minimum and maximum, and
// no larger than `room` (the screen's work area) unless the minimum asks for more.
config::Size fit_kept_size(const config::WindowConfig& window, const KeptWindow& kept, config::Size room);

}  // namespace quarn
