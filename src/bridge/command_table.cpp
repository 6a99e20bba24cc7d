#include "bridge/command_table.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/runtime.h"

namespace quarn::bridge {

namespace {

void send(Reply& reply, const Answer& answer) {
  if (answer)
    reply.resolve_json(*answer);
  else
    reply.reject(answer.error());
}

}  // namespace

CommandTable::CommandTable(std::vector<Command> commands) : m_commands(std::move(commands)) {
  std::sort(m_commands.begin(), m_commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

const Command* CommandTable::find(std::string_view name) const {
  const auto found = std::lower_bound(m_commands.begin(), m_commands.end(), name,
                                      [](const Command& command, std::string_view key) { return command.name < key; });
  return found != m_commands.end() && found->name == name ? &*found : nullptr;
}

bool dispatch(const CommandTable& table, CommandCall& call) {
  const Command* command = table.find(call.name);
  if (command == nullptr) return false;
  if (command->runs_on == RunsOn::MainThread) {
    send(call.reply, command->answer(call));
    return true;
  }
  // The task owns the call outright, and a copy of the row's body.
  platform::spawn([answer = command->answer, task = std::make_shared<CommandCall>(std::move(call))] {
    send(task->reply, answer(*task));
  });
  return true;
}

Answer json_text(const Result<std::string>& text) {
  if (!text) return text.take_error();
  return nlohmann::json(*text).dump();
}

Answer json_null(const Status& status) {
  if (!status) return status.take_error();
  return std::string("null");
}

}  // namespace quarn::bridge
