/*
 * Sends calls by name through small command tables and checks what comes back, on which thread,
 * and how often. make_call ties each call's reply to a future, so a test can wait for an answer or
 * see that none has arrived. Dispatch either takes a call, after which the row's body answers at
 * once, in a task or later through a kept handle, or declines it and leaves the reply to the
 * caller. The last test compares rows with the access rules and runs no command.
 */
#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "shell/context.h"
#include "shell/program_commands.h"
#include "support/fake_app.h"

namespace quarn::bridge {
namespace {

// One delivered reply, with the thread that delivered it, so a test can tell a body run in place
// from one run in a task.
struct Answered {
  bool ok = false;
  std::string json;
  std::thread::id thread;
};

// A call whose reply is delivered to the returned future.
std::pair<CommandCall, std::future<Answered>> make_call(const std::string& name) {
  // Shared with the reply's callback, which keeps the promise alive after make_call returns. A
  // promise can be set only once and throws on a second attempt, so a double answer would not pass
  // unseen.
  auto promise = std::make_shared<std::promise<Answered>>();
  auto future = promise->get_future();
  Reply reply([promise](bool ok, std::string json) {
    promise->set_value({ok, std::move(json), std::this_thread::get_id()});
  });
  return {CommandCall{name, nlohmann::json::object(), std::make_shared<testing::FakeApp>(), std::move(reply), {}},
          std::move(future)};
}

using access::Callers;

TEST(CommandTable, DispatchesExactNamesWhereTheRowSays) {
  const CommandTable table({
      {"later", Callers::ServicePages, RunsOn::Task,
       [](const CommandCall&) -> Answer { return fail("failed in its task"); }},
      {"now", Callers::ServicePages, RunsOn::MainThread, [](const CommandCall& call) { return json_text(call.name); }},
      {"nothing", Callers::ServicePages, RunsOn::MainThread, [](const CommandCall&) { return json_null({}); }},
  });
  // Names match exactly: a capital letter, a trailing space or an empty name is declined. The
  // answer text is JSON, so a string arrives with its quotes.
  struct Case {
    const char* name;
    bool taken;
    bool ok;
    const char* json;
    bool on_calling_thread;
  } cases[] = {
      {"now", true, true, R"("now")", true},
      {"nothing", true, true, "null", true},
      {"later", true, false, R"("failed in its task")", false},
      {"Now", false, false, "", false},
      {"now ", false, false, "", false},
      {"", false, false, "", false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    auto [call, answered] = make_call(item.name);
    ASSERT_EQ(dispatch(table, call), item.taken);
    if (!item.taken) {
      // Declined: the call is still the caller's to answer.
      EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
      // Shows that declining did not use up the reply: it can still be rejected here, and the
      // future receives that text.
      call.reply.reject("declined");
      EXPECT_EQ(answered.get().json, R"("declined")");
      continue;
    }
    // Blocks until the answer arrives, which the row run as a task needs, since dispatch may
    // return before its body has finished.
    const Answered answer = answered.get();
    EXPECT_EQ(answer.ok, item.ok);
    EXPECT_EQ(answer.json, item.json);
    EXPECT_EQ(answer.thread == std::this_thread::get_id(), item.on_calling_thread);
  }
}

// A body that answers later keeps the reply past its return, and a reply it drops still answers.
TEST(CommandTable, ABodyAnswersLaterWhenItsWorkIsDone) {
  // Holds the answer handles beyond the bodies that received them. Calls are dispatched in order,
  // so the first handle belongs to answered_call and the last to dropped_call.
  std::vector<Later> kept;
  const CommandTable table({
      {"check", Callers::ProgramPages, RunsOn::MainThread,
       [&kept](const CommandCall&, Later answer) { kept.push_back(std::move(answer)); }},
  });
  auto [answered_call, answered] = make_call("check");
  auto [dropped_call, dropped] = make_call("check");
  ASSERT_TRUE(dispatch(table, answered_call));
  ASSERT_TRUE(dispatch(table, dropped_call));
  EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_EQ(kept.size(), 2U);

  kept.front()(json_null({}));
  // Has to be ignored: the future keeps the first answer, "null".
  kept.front()(fail("a second answer is never sent"));
  EXPECT_EQ(answered.get().json, "null");
  // Destroys the unanswered handle. That alone must send the error checked next, or the page
  // behind such a command would wait forever.
  kept.pop_back();
  const Answered gone = dropped.get();
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.json, R"("the command ended without an answer")");
}

// The one check of the rows against the access rules of this build: it passes for the program's
// rows, and names the first row whose callers the rules do not grant exactly.
TEST(CommandTable, RowsMustNameTheCallersTheAccessRulesGrant) {
  auto context = build_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_TRUE(check_row_access(CommandTable(program_command_rows()), context->access));
  const AnswerNow nothing = [](const CommandCall&) { return json_null({}); };
  // Each row is checked in a table of its own, so the error can name only that row. The mismatches
  // cover the wrong kind of caller, a command granted to no one and a name the rules do not know.
  struct Case {
    const char* name;
    Callers callers;
  } wrong[] = {
      {"retry_service", Callers::ServicePages},
      {"download_page", Callers::ProgramPages},
      {"plugin:window|close", Callers::ServicePages},  // granted to no one
      {"unknown", Callers::ProgramPages},
  };
  for (const auto& item : wrong) {
    const auto checked = check_row_access(CommandTable({{item.name, item.callers, RunsOn::MainThread, nothing}}),
                                          context->access);
    ASSERT_FALSE(checked) << item.name;
    EXPECT_EQ(checked.error(),
              "the access rules do not grant `" + std::string(item.name) + "` to the callers its row names");
  }
}

}  // namespace
}  // namespace quarn::bridge
