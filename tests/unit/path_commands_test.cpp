// The path commands, which answer without touching the disk.
#include "bridge/path_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "support/fake_app.h"

namespace quarn {
namespace {

// The answer of the path command `name`, or nothing when there is no such command.
std::optional<bridge::Answer> run_path_command(const std::string& name, const nlohmann::json& args,
                                               std::shared_ptr<const App> app = std::make_shared<testing::FakeApp>()) {
  // Built on the first call and shared by the later ones; what differs between calls is passed in
  // through the CommandCall.
  static const bridge::CommandTable table(bridge::path_commands());
  const bridge::Command* command = table.find(name);
  if (command == nullptr) return std::nullopt;
  // The reply callback does nothing, since these commands hand back their answer as a return
  // value.
  const bridge::CommandCall call{name, args, std::move(app), bridge::Reply([](bool, std::string) {}), {}};
  // Throws when the command is not one that answers at once, so a path command that changed to
  // answering later would fail here.
  return std::get<bridge::AnswerNow>(command->body)(call);
}

// Join also resolves dots: "/a", "b/" and "../c" give "/a/c". Asking for a part that is not there,
// such as the name of "/" or the extension of "b", is an error and not an empty text.
TEST(PathCommands, AnswerLikeThePathOperations) {
  struct Case {
    const char* name;
    const char* args;
    const char* answer;  // JSON, or "error"
  } cases[] = {
      {"plugin:path|join", R"({"paths":["/a","b/","../c"]})", R"("/a/c")"},
      {"plugin:path|normalize", R"({"path":"/a/./b//c/"})", R"("/a/b/c")"},
      {"plugin:path|basename", R"({"path":"/a/b.jpg","ext":".jpg"})", R"("b")"},
      {"plugin:path|basename", R"({"path":"/"})", "error"},
      {"plugin:path|dirname", R"({"path":"/a/b.jpg"})", R"("/a")"},
      {"plugin:path|extname", R"({"path":"/a/b.tar.gz"})", R"("gz")"},
      {"plugin:path|extname", R"({"path":"/a/b"})", "error"},
      {"plugin:path|is_absolute", R"({"path":"a/b"})", "false"},
      {"plugin:path|join", R"({})", "error"},
  };
  for (const auto& item : cases) {
    auto answer = run_path_command(item.name, nlohmann::json::parse(item.args));
    // The outer optional says whether the command exists, the result inside it whether the command
    // succeeded. The first must hold before the second is read.
    ASSERT_TRUE(answer) << item.name;
    // The answer is compared as JSON text, so strings keep their quotes and false has none.
    EXPECT_EQ(*answer ? answer->value() : "error", item.answer) << item.name << " " << item.args;
  }
  EXPECT_FALSE(run_path_command("plugin:path|unknown", nlohmann::json::object()));
  // A command name without the path prefix is not in this table.
  EXPECT_FALSE(run_path_command("app_version", nlohmann::json::object()));
}

TEST(PathCommands, ResolveDirectoryAnswersThePathServiceFolders) {
  auto app = std::make_shared<testing::FakeApp>();
  // A second app without a Downloads folder shows that the error comes from the app passed with
  // the call.
  auto no_downloads = std::make_shared<testing::FakeApp>();
  no_downloads->downloads.reset();
  struct Case {
    const char* args;
    std::shared_ptr<const App> app;
    std::string answer;  // the path, or the error text
  } cases[] = {
      {R"({"directory":"Download","path":"a/b.jpg"})", app, (*app->downloads / "a/b.jpg").string()},
      {R"({"directory":"AppCache"})", app, app->app_cache->string()},
      {R"({"directory":"Download"})", no_downloads, "unknown path"},
      {R"({"directory":"Home"})", app, "unknown directory Home: only AppCache and Download are available"},
      {R"({})", app, "missing required key directory"},
  };
  for (const auto& item : cases) {
    auto answer = run_path_command("plugin:path|resolve_directory", nlohmann::json::parse(item.args), item.app);
    ASSERT_TRUE(answer) << item.args;
    // A successful answer is decoded from JSON first, so the path is compared without quotes or
    // escapes. An error is plain text and is compared as it is.
    EXPECT_EQ(*answer ? nlohmann::json::parse(answer->value()).get<std::string>() : answer->error(), item.answer)
        << item.args;
  }
}

}  // namespace
}  // namespace quarn
