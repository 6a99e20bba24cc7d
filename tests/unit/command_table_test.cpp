#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "support/fake_app.h"

namespace quarn::bridge {
namespace {

struct Answered {
  bool ok = false;
  std::string json;
  std::thread::id thread;
};

// A call whose reply is delivered to the returned future.
std::pair<CommandCall, std::future<Answered>> make_call(const std::string& name) {
  auto promise = std::make_shared<std::promise<Answered>>();
  auto future = promise->get_future();
  Reply reply([promise](bool ok, std::string json) {
    promise->set_value({ok, std::move(json), std::this_thread::get_id()});
  });
  return {CommandCall{name, nlohmann::json::object(), std::make_shared<testing::FakeApp>(), std::move(reply), {}},
          std::move(future)};
}

TEST(CommandTable, DispatchesExactNamesWhereTheRowSays) {
  const CommandTable table({
      {"later", RunsOn::Task, [](const CommandCall&) -> Answer { return fail("failed in its task"); }},
      {"now", RunsOn::MainThread, [](const CommandCall& call) { return json_text(call.name); }},
      {"nothing", RunsOn::MainThread, [](const CommandCall&) { return json_null({}); }},
  });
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
      call.reply.reject("declined");
      EXPECT_EQ(answered.get().json, R"("declined")");
      continue;
    }
    const Answered answer = answered.get();
    EXPECT_EQ(answer.ok, item.ok);
    EXPECT_EQ(answer.json, item.json);
    EXPECT_EQ(answer.thread == std::this_thread::get_id(), item.on_calling_thread);
  }
}

}  // namespace
}  // namespace quarn::bridge
