/*
 * Sums the processor time of a process's descendants from one pass over /proc. The stat line of
 * each numbered folder becomes a parent, a name and seconds; the entries are then indexed by
 * parent and the tree below the ancestor is walked with a stack. The whole table is read before
 * the walk, since a child may be listed before its parent.
 */
#include "platform/process_times.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quarn::platform {

namespace {

struct ProcessEntry {
  int parent = 0;
  std::string name;
  double seconds = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid … utime stime …", where the name may hold spaces and
// parentheses: the fields after it start at the last ')'.
std::optional<ProcessEntry> read_entry(const std::string& pid, double ticks_per_second) {
  std::ifstream file("/proc/" + pid + "/stat");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  // A process that ended before its file was read leaves the text empty, so it drops out here.
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessEntry entry;
  entry.name = text.substr(open + 1, close - open - 1);
  // Fields from the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt
  // cmajflt utime stime.
  std::vector<std::string_view> fields;
  std::string_view rest(text);
  rest.remove_prefix(close + 1);
  while (fields.size() < 13) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  if (fields.size() < 13) return std::nullopt;
  unsigned long long user = 0;
  unsigned long long system = 0;
  const auto number = [](std::string_view field, auto& value) {
    return std::from_chars(field.data(), field.data() + field.size(), value).ec == std::errc{};
  };
  // Counted from 0 at the state, the parent is field 1 and the two times are fields 11 and 12.
  if (!number(fields[1], entry.parent) || !number(fields[11], user) || !number(fields[12], system))
    return std::nullopt;
  // The times are in clock ticks: 150 user and 50 system at 100 ticks per second give 2 seconds.
  entry.seconds = static_cast<double>(user + system) / ticks_per_second;
  return entry;
}

}  // namespace

std::optional<double> descendants_processor_seconds(int ancestor, std::string_view name) {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  DIR* folder = ::opendir("/proc");
  if (ticks <= 0 || folder == nullptr) {
    if (folder != nullptr) ::closedir(folder);
    return std::nullopt;
  }
  std::map<int, ProcessEntry> processes;
  while (const dirent* item = ::readdir(folder)) {
    int pid = 0;
    const std::string_view id(item->d_name);
    // The name must be a number to its last character, which passes over entries such as "self".
    if (std::from_chars(id.data(), id.data() + id.size(), pid).ptr != id.data() + id.size()) continue;
    // A process may end while the table is read: it is simply not counted.
    if (auto entry = read_entry(std::string(id), static_cast<double>(ticks))) processes.emplace(pid, *entry);
  }
  ::closedir(folder);

  std::multimap<int, int> children;
  for (const auto& [pid, entry] : processes) children.emplace(entry.parent, pid);
  double seconds = 0;
  std::vector<int> todo = {ancestor};
  while (!todo.empty()) {
    const int parent = todo.back();
    todo.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto child = first; child != last; ++child) {
      // Pushed before its name is looked at, so matching processes below one of another name still
      // count. The ancestor's own time is never added.
      todo.push_back(child->second);
      const ProcessEntry& entry = processes.at(child->second);
      if (std::string_view(entry.name).starts_with(name)) seconds += entry.seconds;
    }
  }
  return seconds;
}

}  // namespace quarn::platform
