#pragma once
// One table of commands. Each row is a command's whole contract: its name, who may call it, the
// thread it runs on, and its body, which makes its answer from the call (decoding the arguments it
// takes there). The program's commands and the window backend's own are rows of the same kind,
// dispatched the same way; the access tables grant each row's callers (`access/tables.h`).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "access/tables.h"
#include "bridge/call.h"
#include "common/result.h"

namespace quarn::bridge {

enum class RunsOn {
  MainThread,  // on the thread that received the call (the main thread)
  Task,        // in a task of its own on the runtime; the handler returns at once
};

// A command's answer: its result as compact JSON text, or its error text.
using Answer = Result<std::string>;

// The answer of a body that answers after it has returned: called once, from any thread, when its
// work is done. Dropped unanswered, it rejects the call, so the page never waits forever.
class Later {
 public:
  explicit Later(Reply reply) : m_reply(std::make_shared<Reply>(std::move(reply))) {}
  void operator()(const Answer& answer) const;

 private:
  std::shared_ptr<Reply> m_reply;
};

// A body answers when it returns, or keeps its `Later` and answers when its work is done (work that
// starts and ends on the main thread, such as a check the window's own loop runs).
using AnswerNow = std::function<Answer(const CommandCall& call)>;
using AnswerLater = std::function<void(const CommandCall& call, Later answer)>;

struct Command {
  std::string name;  // matched byte for byte
  access::Callers callers = access::Callers::ServicePages;
  RunsOn runs_on = RunsOn::MainThread;
  std::variant<AnswerNow, AnswerLater> body;
};

class CommandTable {
 public:
  explicit CommandTable(std::vector<Command> commands);
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] const std::vector<Command>& rows() const { return m_commands; }

 private:
  std::vector<Command> m_commands;  // by name
};

// Takes a call whose name is in the table and answers it, at once, later or from its task; declines
// any other name, leaving the call untouched.
bool dispatch(const CommandTable& table, CommandCall& call);

// The one check of the rows against the access tables: each row is granted to exactly the callers
// it names, and to no one else. Fails with the first row that is not.
Status check_row_access(const CommandTable& table, const access::AccessTables& tables);

// Answer helpers: a text as a JSON string, a success without result as null.
Answer json_text(const Result<std::string>& text);
Answer json_null(const Status& status);

}  // namespace quarn::bridge
