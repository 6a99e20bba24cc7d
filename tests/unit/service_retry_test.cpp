// "Back to Quarn" on the offline page goes to the main window, the one the offline page stands in.
#include "shell/service_retry.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/fake_app.h"

namespace quarn {
namespace {

// The outcome `retry_service` hands to its callback, which must be called before it returns here.
std::optional<Status> outcome_of_retry(const App& app) {
  std::optional<Status> outcome;
  retry_service(app, [&outcome](Status status) { outcome = std::move(status); });
  return outcome;
}

TEST(RetryService, AsksTheMainWindowOrSaysQuarnCannotBeReached) {
  testing::FakeApp app;
  auto none = outcome_of_retry(app);
  ASSERT_TRUE(none);
  ASSERT_FALSE(*none);
  EXPECT_EQ(none->error(), "Quarn cannot be reached");

  app.windows["other"] = std::make_shared<testing::FakeWindow>();
  app.windows["main"] = std::make_shared<testing::FakeWindow>();
  auto back = outcome_of_retry(app);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back);
  EXPECT_EQ(app.windows["main"]->calls(), std::vector<std::string>{"retry service"});
  EXPECT_TRUE(app.windows["other"]->calls().empty());
}

}  // namespace
}  // namespace quarn
