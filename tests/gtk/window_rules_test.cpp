// Which keys the window acts on, and which pages it keeps showing itself.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/build_settings.h"
#include "gtk/act_ledger.h"
#include "gtk/navigation_policy.h"
#include "gtk/shortcuts.h"
#include "gtk/window_rules.h"
#include "gtk/owned.h"

namespace quarn::gtk {
namespace {

// As shipped (the configuration's zoom_hotkeys off) and with zoom keys on: Ctrl with +, - and 0
// zoom then, and every other key stays as it was.
TEST(Shortcuts, KeysAndModifiersMatchExactlyZoomKeysAsConfigured) {
  // C++ does not turn an integer into a C enum by itself, so the empty state and the combined
  // masks need casts.
  const auto none = static_cast<GdkModifierType>(0);
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  struct Case {
    guint keyval;
    GdkModifierType state;
    // The two expectations belong to one key press, first with zoom keys as configured and then
    // with them on; nullopt means the window leaves the key alone.
    std::optional<WindowAction> action;
    std::optional<WindowAction> with_zoom_keys;
  } cases[] = {
      {GDK_KEY_F5, none, WindowAction::Reload, WindowAction::Reload},
      // Num Lock and Caps Lock held change nothing.
      {GDK_KEY_r, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD2_MASK | GDK_LOCK_MASK),
       WindowAction::Reload, WindowAction::Reload},
      // With Shift the key arrives upper case.
      {GDK_KEY_R, ctrl_shift, WindowAction::ReloadBypassingCache, WindowAction::ReloadBypassingCache},
      {GDK_KEY_L, ctrl_shift, WindowAction::ShowOfflineLibrary, WindowAction::ShowOfflineLibrary},
      {GDK_KEY_Left, GDK_MOD1_MASK, WindowAction::Back, WindowAction::Back},
      {GDK_KEY_q, ctrl, WindowAction::Quit, WindowAction::Quit},
      {GDK_KEY_w, ctrl, WindowAction::Close, WindowAction::Close},
      {GDK_KEY_F11, none, WindowAction::ToggleFullscreen, WindowAction::ToggleFullscreen},
      // Near misses: another modifier too, or none where one is needed.
      {GDK_KEY_q, ctrl_shift, std::nullopt, std::nullopt},
      {GDK_KEY_r, none, std::nullopt, std::nullopt},
      {GDK_KEY_Left, none, std::nullopt, std::nullopt},
      {GDK_KEY_F5, GDK_MOD1_MASK, std::nullopt, std::nullopt},
      // The zoom keys; "+" comes with Shift on many layouts.
      {GDK_KEY_plus, ctrl_shift, std::nullopt, WindowAction::ZoomIn},
      {GDK_KEY_equal, ctrl, std::nullopt, WindowAction::ZoomIn},
      {GDK_KEY_KP_Add, ctrl, std::nullopt, WindowAction::ZoomIn},
      {GDK_KEY_minus, ctrl, std::nullopt, WindowAction::ZoomOut},
      {GDK_KEY_0, ctrl, std::nullopt, WindowAction::ZoomReset},
      {GDK_KEY_0, none, std::nullopt, std::nullopt},
  };
  // This setting comes from the real configuration. If it were on, both columns would test the
  // same mode, so the test stops before it reports misleading failures.
  const bool shipped = config::app_config().windows.front().zoom_hotkeys;
  ASSERT_FALSE(shipped);
  for (const auto& c : cases) {
    EXPECT_EQ(shortcut_action(c.keyval, c.state, shipped), c.action) << gdk_keyval_name(c.keyval) << " " << c.state;
    EXPECT_EQ(shortcut_action(c.keyval, c.state, true), c.with_zoom_keys) << gdk_keyval_name(c.keyval) << " " << c.state;
  }
}

TEST(NavigationPolicy, WindowShowsServiceAndProgramPagesOnly) {
  const std::string service = config::kServiceOrigin;
  for (const auto& url : {service + "/desktop?desktop=1", service + "/desktop/google/complete?desktop=1&ticket=1",
                          std::string("app://localhost/offline.html"), std::string("app://localhost/crashed.html?page=x")})
    EXPECT_TRUE(may_show_in_window(url)) << url;
  const std::string host = service.substr(service.find("://") + 3);
  for (const auto& url : {"http://" + host + "/desktop", std::string("https://example.com/"),
                          std::string("app://elsewhere/offline.html"), std::string("about:blank"),
                          std::string("file:///etc/passwd"), std::string("data:text/html,x"), std::string("quarn://auth")})
    EXPECT_FALSE(may_show_in_window(url)) << url;
  // The local development page is allowed exactly when the build turns development origins on, so
  // this line holds in either kind of build.
  EXPECT_EQ(may_show_in_window("http://localhost:3000/desktop"), config::kDevOrigins);
}

TEST(NavigationPolicy, RulePrefixesAreTheWindowsPages) {
  for (const auto& prefix : window_page_prefixes()) {
    // The prefixes feed the engine's rules while may_show_in_window decides in the program. If the
    // two drifted apart, a page could be allowed by one and blocked by the other.
    EXPECT_TRUE(may_show_in_window(prefix + "page?x=1")) << prefix;
    EXPECT_EQ(prefix.back(), '/') << prefix;
  }
}

// The engine compiles the rule list it is given (an unknown key or a filter it cannot read fails
// the whole list, and the window would be left without rules).
TEST(WindowRules, TheEngineCompilesThem) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarn-window-rules-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  // The second list has a port and characters that mean something in a regular expression. The
  // engine's URL filters are regular expressions, so such a prefix must still come out as a filter
  // it can read.
  for (const auto& prefixes : {window_page_prefixes(), std::vector<std::string>{"https://a.b:8443/", "app://x/[(.*+?)]/"}}) {
    const std::string json = window_rules_json(prefixes);
    GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(folder.c_str()));
    const BytesPtr bytes(g_bytes_new(json.data(), json.size()));
    // The save finishes asynchronously and reports through this struct. It lives on the stack,
    // which works because the main loop below runs in the same scope until the callback has
    // written to it.
    struct Outcome {
      GMainLoop* loop;
      std::string error;
      bool done = false;
    } outcome{g_main_loop_new(nullptr, FALSE), {}};
    // The unary plus turns the lambda into the plain function pointer the C interface takes. Such
    // a lambda can capture nothing, so the outcome travels through the user data pointer.
    webkit_user_content_filter_store_save(
        store.get(), "rules", bytes.get(), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto& out = *static_cast<Outcome*>(data);
          GError* error = nullptr;
          WebKitUserContentFilter* filter =
              webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
          // The finish call returns a reference that belongs to the caller, or null together with
          // an error, so it is released here although the test has no use for the filter.
          if (filter != nullptr) webkit_user_content_filter_unref(filter);
          if (error != nullptr) out.error = error->message;
          g_clear_error(&error);
          out.done = true;
          g_main_loop_quit(out.loop);
        },
        &outcome);
    // This blocks until the callback quits the loop; the save cannot complete without a running
    // loop.
    g_main_loop_run(outcome.loop);
    g_main_loop_unref(outcome.loop);
    // The error text starts out empty, so an empty text alone could not tell a successful save
    // from one that never reported back.
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, "") << json;
  }
  std::filesystem::remove_all(folder);
}

TEST(UserActs, OneHandOverPerActWithinItsTimeAndASecondApart) {
  // The ledger is handed its times in microseconds, so seconds can pass in a test that never
  // sleeps.
  constexpr gint64 s = G_USEC_PER_SEC;
  struct Step {
    gint64 at;
    bool act;       // an act at `at`, else a hand-over asked for
    bool expected;  // for a hand-over: whether it may happen
  };
  // In "acts in a row" the hand-over at 1 starts the one-second gap. The ask at 3 is refused
  // although the act at 2 is fresh, and s + 1, exactly a second after 1, is accepted, so a refused
  // ask does not use up the act. In "one act, many asks" the ask at 5 seconds fails because the
  // act was already spent at 1.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"no act", {{0, false, false}}},
      {"one act, many asks", {{0, true, false}, {1, false, true}, {2, false, false}, {5 * s, false, false}}},
      {"an act grows stale", {{0, true, false}, {ActLedger::kActLasts + 1, false, false}}},
      {"acts in a row, a second apart",
       {{0, true, false}, {1, false, true}, {2, true, false}, {3, false, false}, {s + 1, false, true}}},
      {"a new act after a hand-over", {{0, true, false}, {1, false, true}, {3 * s, true, false}, {3 * s + 1, false, true}}},
  };
  for (const auto& c : cases) {
    // A new ledger for each case, since the times start again at 0 and an earlier hand-over would
    // otherwise hold back the next case.
    ActLedger ledger;
    for (const auto& step : c.steps) {
      // The expected value is read for asks alone; in an act step it is just a filler.
      if (step.act)
        ledger.act(step.at);
      else
        EXPECT_EQ(ledger.take(step.at), step.expected) << c.name << " at " << step.at;
    }
  }
}

}  // namespace
}  // namespace quarn::gtk
