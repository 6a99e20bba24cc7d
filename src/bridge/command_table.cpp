/*
 * Looks up a call's name in a sorted list of rows and runs that row's body, either on the calling
 * thread or in a spawned task. A body's answer reaches the page through `send`, directly when the
 * body returns it or by way of a `Later`. The table is sorted once, when built, and only read
 * after that.
 */
#include "bridge/command_table.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "access/check.h"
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

void Later::operator()(const Answer& answer) const { send(*m_reply, answer); }

CommandTable::CommandTable(std::vector<Command> commands) : m_commands(std::move(commands)) {
  std::sort(m_commands.begin(), m_commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

const Command* CommandTable::find(std::string_view name) const {
  // The comparison must match the sort in the constructor, or the binary search misses rows.
  const auto found = std::lower_bound(m_commands.begin(), m_commands.end(), name,
                                      [](const Command& command, std::string_view key) { return command.name < key; });
  // The search stops at the first name not less than the key: with rows "a" and "c", "b" lands on
  // "c", so equality decides. The pointer is into the table and lives no longer than it.
  return found != m_commands.end() && found->name == name ? &*found : nullptr;
}

bool dispatch(const CommandTable& table, CommandCall& call) {
  const Command* command = table.find(call.name);
  if (command == nullptr) return false;
  const auto run = [](const std::variant<AnswerNow, AnswerLater>& body, CommandCall& call) {
    if (const auto* now = std::get_if<AnswerNow>(&body)) return send(call.reply, (*now)(call));
    // The reply leaves the call before the body starts, so such a body can answer only through its
    // `Later`.
    std::get<AnswerLater>(body)(call, Later(std::move(call.reply)));
  };
  if (command->runs_on == RunsOn::MainThread) {
    run(command->body, call);
    return true;
  }
  // The task owns the call outright, and a copy of the row's body.
  platform::spawn([run, body = command->body, task = std::make_shared<CommandCall>(std::move(call))] {
    run(body, *task);
  });
  return true;
}

Status check_row_access(const CommandTable& table, const access::AccessTables& tables) {
  for (const auto& row : table.rows())
    if (!access::grants_exactly(tables, row.name, row.callers))
      return fail("the access rules do not grant `" + row.name + "` to the callers its row names");
  return {};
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
