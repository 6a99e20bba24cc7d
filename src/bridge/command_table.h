#pragma once
// One table of commands. Each row names a command, says where it runs, and makes its answer from
// the call (decoding the arguments it takes there). The program's commands and the window shell's
// own are rows of the same kind, dispatched the same way: adding a command is adding a row (and
// its access row).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/result.h"

namespace quarn::bridge {

enum class RunsOn {
  MainThread,  // at once, on the thread that received the call
  Task,        // in a task of its own on the runtime; the handler returns at once
};

// A command's answer: its result as compact JSON text, or its error text.
using Answer = Result<std::string>;

struct Command {
  std::string name;  // matched byte for byte
  RunsOn runs_on = RunsOn::MainThread;
  std::function<Answer(const CommandCall& call)> answer;
};

class CommandTable {
 public:
  explicit CommandTable(std::vector<Command> commands);
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] const std::vector<Command>& rows() const { return m_commands; }

 private:
  std::vector<Command> m_commands;  // by name
};

// Takes a call whose name is in the table and answers it, at once or from its task; declines any
// other name, leaving the call untouched.
bool dispatch(const CommandTable& table, CommandCall& call);

// Answer helpers: a text as a JSON string, a success without result as null.
Answer json_text(const Result<std::string>& text);
Answer json_null(const Status& status);

}  // namespace quarn::bridge
