/*
 * Reads and rewrites a small key file in the state folder. Reading goes from text to groups to a
 * checked KeptWindow, and a fault at any step gives nothing rather than a partly filled record.
 * Saving reads the same groups first, replaces the one for its label and writes the whole text
 * back through an atomic file. Reading checks sizes for range only; fitting them to the
 * configuration and the screen is a separate step that touches no file.
 */
#include "shell/window_memory.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/system_error.h"
#include "images/atomic_file.h"
#include "platform/small_file.h"

namespace quarn {

namespace {

namespace fs = std::filesystem;

// A few lines per window; anything much longer was not written by this program.
constexpr std::size_t kLongestMemory = 4096;
// X11's largest window side.
constexpr int kLargestSide = 32767;

using Group = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

// Carriage returns count as blanks, so a file with CRLF line ends reads the same.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The groups of a key file ("[name]" lines, "key=value" lines under them, "#" comments), or
// nothing when a line is none of these.
std::optional<std::vector<Group>> parse_groups(std::string_view text) {
  std::vector<Group> groups;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without a newline leaves the rest empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // A lone "[" fails the second test, so the line has at least two characters and the length
    // below cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      groups.emplace_back(std::string(line.substr(1, line.size() - 2)), Group::second_type{});
      continue;
    }
    const auto equals = line.find('=');
    // An entry above the first group belongs to no window, so it spoils the whole text just as a
    // line without "=" does.
    if (equals == std::string_view::npos || groups.empty()) return std::nullopt;
    // Only the first "=" splits: "a=b=c" gives the key "a" and the value "b=c".
    groups.back().second.emplace_back(std::string(trimmed(line.substr(0, equals))),
                                      std::string(trimmed(line.substr(equals + 1))));
  }
  return groups;
}

std::optional<std::vector<Group>> read_groups(const App& app) {
  auto state = app.resolve_directory(BaseDirectory::AppState);
  if (!state) return std::nullopt;
  const auto text = platform::read_small_file(*state / kWindowMemoryFile, kLongestMemory);
  if (!text) return std::nullopt;
  return parse_groups(*text);
}

// The first entry wins when a key is repeated. The view points into `group`, which must outlive
// it.
std::optional<std::string_view> value_of(const Group& group, std::string_view key) {
  for (const auto& [name, value] : group.second)
    if (name == key) return value;
  return std::nullopt;
}

std::optional<int> side_of(const Group& group, std::string_view key) {
  const auto text = value_of(group, key);
  if (!text) return std::nullopt;
  int side = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), side);
  // The number must take up the whole value: "1000px" stops at the "p" and is refused, as are "0"
  // and "32768".
  if (error != std::errc() || end != text->data() + text->size() || side < 1 || side > kLargestSide)
    return std::nullopt;
  return side;
}

}  // namespace

std::optional<KeptWindow> read_kept_window(const App& app, std::string_view label) {
  const auto groups = read_groups(app);
  if (!groups) return std::nullopt;
  const auto group = std::find_if(groups->begin(), groups->end(), [&](const Group& g) { return g.first == label; });
  if (group == groups->end()) return std::nullopt;
  const auto width = side_of(*group, "width");
  const auto height = side_of(*group, "height");
  const auto maximized = value_of(*group, "maximized");
  if (!width || !height || !maximized || (*maximized != "true" && *maximized != "false")) return std::nullopt;
  return KeptWindow{*width, *height, *maximized == "true"};
}

Status keep_window(const App& app, std::string_view label, const KeptWindow& kept) {
  auto state = app.resolve_directory(BaseDirectory::AppState);
  if (!state) return state.take_error();
  std::error_code error;
  fs::create_directories(*state, error);
  if (error) return fail(system_error_text(error.value()));
  // A missing or malformed file counts as having no groups, so this save starts it afresh.
  auto groups = read_groups(app).value_or(std::vector<Group>{});
  // Removing the label's groups before adding the new one keeps a single group for this window,
  // now last in the file.
  std::erase_if(groups, [&](const Group& g) { return g.first == label; });
  groups.emplace_back(std::string(label), Group::second_type{{"width", std::to_string(kept.width)},
                                                             {"height", std::to_string(kept.height)},
                                                             {"maximized", kept.maximized ? "true" : "false"}});
  std::string text;
  for (const auto& [name, entries] : groups) {
    text += (text.empty() ? "[" : "\n[") + name + "]\n";
    for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
  }
  auto file = images::AtomicFile::create(*state / kWindowMemoryFile);
  if (!file) return file.take_error();
  if (auto written = file->write(text); !written) return written;
  return file->commit();
}

config::Size fit_kept_size(const config::WindowConfig& window, const KeptWindow& kept, config::Size room) {
  const auto fit = [](double side, double least, std::optional<double> most, double screen) {
    if (most) side = std::min(side, *most);
    // The minimum is applied last and so wins: a kept side of 1000 on a screen of 800 with a
    // minimum of 900 becomes 800, then 900.
    return std::max(std::min(side, screen), least);
  };
  const auto& most = window.max_inner_size;
  return {fit(kept.width, window.min_inner_size.width, most ? std::optional(most->width) : std::nullopt, room.width),
          fit(kept.height, window.min_inner_size.height, most ? std::optional(most->height) : std::nullopt,
              room.height)};
}

}  // namespace quarn
