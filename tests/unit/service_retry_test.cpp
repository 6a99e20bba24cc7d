// "Back to Quarn" on the offline page goes to the main window, the one the offline page stands in.
#include "shell/service_retry.h"

#include <gtest/gtest.h>

#include "support/fake_app.h"

namespace quarn {
namespace {

TEST(RetryService, AsksTheMainWindowOrSaysQuarnCannotBeReached) {
  testing::FakeApp app;
  auto none = retry_service(app);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Quarn cannot be reached");

  app.windows["other"] = std::make_shared<testing::FakeWindow>();
  app.windows["main"] = std::make_shared<testing::FakeWindow>();
  EXPECT_TRUE(retry_service(app));
  EXPECT_EQ(app.windows["main"]->calls(), std::vector<std::string>{"retry service"});
  EXPECT_TRUE(app.windows["other"]->calls().empty());
}

}  // namespace
}  // namespace quarn
