/*
 * Checks that a sign-in link carrying a ticket sends the main window to the service's completion
 * page and then asks for the focus. Batches of links are given either straight to
 * complete_google_sign_in or through a fake deep-link source wired up by setup_deep_link_sign_in.
 * The fake window records its calls, and each test compares that record with the expected
 * navigation and focus, or with no calls at all. The fake source keeps the subscribed callback, so
 * a test can deliver later links itself.
 */
#include "shell/sign_in.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// Ends with "&" so that an encoded "ticket=..." pair can be appended directly.
const std::string kCompletion = std::string(config::kServiceOrigin) + "/desktop/google/complete?desktop=1&";

std::vector<std::string> signed_in_with(const std::string& ticket_query) {
  return {"navigate " + kCompletion + ticket_query, "focus"};
}

// A text that does not parse fails the test but is left out of the result, so a failed parse is
// never dereferenced.
std::vector<url::Url> parse_all(const std::vector<std::string>& texts) {
  std::vector<url::Url> urls;
  for (const std::string& text : texts) {
    auto url = url::parse_url(text);
    EXPECT_TRUE(url) << text;
    if (url) urls.push_back(*url);
  }
  return urls;
}

// Holds its own handle to the main window, so a test can still read the recorded calls after
// letting go of the app.
struct AppWithMain {
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>();
  AppWithMain() { app->windows["main"] = main; }
};

TEST(CompleteGoogleSignIn, ForwardsTheFirstSignInLinksTicket) {
  struct Case {
    std::vector<std::string> batch;
    std::optional<std::string> forwarded;  // the completion URL's ticket pair; none: nothing happens
  };
  const Case cases[] = {
      {{"quarn://auth?ticket=abc"}, "ticket=abc"},
      // Decoded, then encoded again.
      {{"quarn://auth?x=1&ticket=a%20b+c"}, "ticket=a+b+c"},
      {{"quarn://auth?ticket=%E2%9C%93%2B%26%3D"}, "ticket=%E2%9C%93%2B%26%3D"},
      {{"quarn://auth?ticket=1&ticket=2"}, "ticket=1"},
      {{"quarn://auth?ticket="}, "ticket="},
      {{"quarn://auth?ticket"}, "ticket="},
      // Path, user, port and fragment are not looked at; the scheme is compared lower-cased.
      {{"quarn://auth/extra/path?ticket=abc"}, "ticket=abc"},
      {{"quarn://u:p@auth:99/x?ticket=abc#ticket=zzz"}, "ticket=abc"},
      {{"QUARN://auth?ticket=abc"}, "ticket=abc"},
      {{"https://quarn.app/?ticket=x", "quarn://other?ticket=y", "quarn://auth?ticket=abc"}, "ticket=abc"},
      {{"quarn://other?ticket=abc"}, {}},
      {{"otherscheme://auth?ticket=abc"}, {}},
      {{"quarn:auth?ticket=abc"}, {}},
      {{"quarn://AUTH?ticket=abc"}, {}},
      {{"quarn://auth"}, {}},
      {{"quarn://auth#ticket=abc"}, {}},
      {{"quarn://auth?tickets=abc&Ticket=abc"}, {}},
      // Only the first sign-in link counts.
      {{"quarn://auth?nothing=1", "quarn://auth?ticket=abc"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch.empty() ? "(empty batch)" : c.batch.back());
    AppWithMain fixture;
    complete_google_sign_in(*fixture.app, parse_all(c.batch));
    if (c.forwarded)
      EXPECT_EQ(fixture.main->calls(), signed_in_with(*c.forwarded));
    else
      EXPECT_TRUE(fixture.main->calls().empty());
  }
}

// Another window is open, which shows that the sign-in does not fall back to it.
TEST(CompleteGoogleSignIn, WithoutAMainWindowNothingHappens) {
  FakeApp app;
  auto other = std::make_shared<FakeWindow>();
  app.windows["other"] = other;
  complete_google_sign_in(app, parse_all({"quarn://auth?ticket=abc"}));
  EXPECT_TRUE(other->calls().empty());
}

TEST(CompleteGoogleSignIn, AFailedNavigationStillAsksForTheFocus) {
  struct RefusingWindow : FakeWindow {
    Status navigate(const std::string& url) override {
      // The base class records the call before the failure is returned, so the navigation still
      // appears in the list compared below.
      static_cast<void>(FakeWindow::navigate(url));
      return fail("navigation refused");
    }
  };
  FakeApp app;
  auto main = std::make_shared<RefusingWindow>();
  app.windows["main"] = main;
  complete_google_sign_in(app, parse_all({"quarn://auth?ticket=abc"}));
  EXPECT_EQ(main->calls(), signed_in_with("ticket=abc"));
}

class FakeDeepLinks : public DeepLinks {
 public:
  void on_open_url(std::function<void(const std::vector<std::string>& links)> callback) override {
    calls.emplace_back("on_open_url");
    notify = std::move(callback);
  }
  Result<std::optional<std::vector<std::string>>> get_current() override {
    calls.emplace_back("get_current");
    return current;
  }

  std::vector<std::string> calls;
  std::function<void(const std::vector<std::string>&)> notify;
  // Starts as a success that holds no links. A test can replace it with a list of links or with an
  // error, which gives the three answers start-up has to handle.
  Result<std::optional<std::vector<std::string>>> current = std::optional<std::vector<std::string>>();
};

TEST(SetupDeepLinkSignIn, SubscribesFirstThenHandlesTheHeldLinksOnce) {
  AppWithMain fixture;
  FakeDeepLinks links;
  // A held link that does not parse is left out; the rest of the batch still counts.
  links.current = std::optional<std::vector<std::string>>({"not a url", "quarn://auth?ticket=abc"});
  SetupContext setup{fixture.app, links};
  EXPECT_TRUE(setup_deep_link_sign_in(setup));
  // The order is part of the contract: if the held links were read first, a link arriving before
  // the subscription could be missed.
  EXPECT_EQ(links.calls, (std::vector<std::string>{"on_open_url", "get_current"}));
  EXPECT_EQ(fixture.main->calls(), signed_in_with("ticket=abc"));
}

TEST(SetupDeepLinkSignIn, NoHeldLinksOrAnErrorAreDropped) {
  for (bool error : {false, true}) {
    AppWithMain fixture;
    FakeDeepLinks links;
    if (error) links.current = fail("deep links unavailable");
    SetupContext setup{fixture.app, links};
    EXPECT_TRUE(setup_deep_link_sign_in(setup));
    EXPECT_TRUE(fixture.main->calls().empty());
    // The subscription stands either way.
    ASSERT_TRUE(links.notify);
    links.notify({"quarn://auth?ticket=abc"});
    EXPECT_EQ(fixture.main->calls(), signed_in_with("ticket=abc"));
  }
}

TEST(SetupDeepLinkSignIn, NotificationsAreHandledOneByOneAndBadOnesIgnored) {
  AppWithMain fixture;
  FakeDeepLinks links;
  SetupContext setup{fixture.app, links};
  ASSERT_TRUE(setup_deep_link_sign_in(setup));
  // The callback keeps its own handle: the one start-up passed may go.
  setup.app.reset();
  fixture.app.reset();

  std::vector<std::string> many;
  // With the sign-in link added last, the batch holds 10,000 links, and the one that counts is
  // found behind 9,999 others.
  for (int i = 0; i < 9999; ++i) many.push_back("https://cdn1/b7/p9/" + std::to_string(i) + ".webp");
  many.emplace_back("quarn://auth?ticket=last");

  // Unlike held links, where a bad one is merely skipped, a bad link here discards its batch. The
  // same ticket sent twice is forwarded twice, since nothing is remembered between notifications.
  const std::pair<std::vector<std::string>, std::vector<std::string>> notifications[] = {
      {{"not a url"}, {}},
      // One link that is not a URL spoils the whole batch.
      {{"quarn://auth?ticket=abc", "not a url"}, {}},
      {{"quarn://auth?ticket=abc", ""}, {}},
      {{}, {}},
      {{"quarn://auth?ticket=one"}, signed_in_with("ticket=one")},
      {{"quarn://auth?ticket=one"}, signed_in_with("ticket=one")},
      {many, signed_in_with("ticket=last")},
  };
  for (const auto& [batch, expected] : notifications) {
    SCOPED_TRACE(batch.empty() ? "(empty batch)" : batch.front());
    // The window's record grows across all rows, so only the calls added after this point belong
    // to the current batch.
    const std::size_t before = fixture.main->calls().size();
    links.notify(batch);
    const auto calls = fixture.main->calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), expected);
  }
}

}  // namespace
}  // namespace quarn
