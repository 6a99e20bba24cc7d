/*
 * Writes content-blocking rules that confine the window's top-level documents to known URL
 * prefixes, and attaches them to a content manager. The rules are built as JSON, then compiled and
 * stored asynchronously under a fixed identifier. The caller's `done` runs from the completion
 * callback, so work that depends on the rules belongs there.
 */
#include "gtk/window_rules.h"

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gtk/navigation_policy.h"
#include "gtk/owned.h"
#include "gtk/schemes.h"

namespace quarn::gtk {

namespace {

constexpr const char* kRulesIdentifier = "window-rules";

// The engine's URL filters are regular expressions; the prefixes are literal text.
std::string literal_prefix_pattern(std::string_view prefix) {
  // Anchored at the start only, so whatever follows the prefix is accepted. The text "a.b" becomes
  // "^a\.b", whose dot no longer matches any character.
  std::string pattern = "^";
  for (const char c : prefix) {
    if (std::string_view(R"(\.*+?()[]{}^$|)").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

nlohmann::json top_level_document(std::string filter) {
  return {{"url-filter", std::move(filter)},
          {"url-filter-is-case-sensitive", true},
          {"resource-type", {"document"}},
          {"load-context", {"top-frame"}}};
}

}  // namespace

std::string window_rules_json(const std::vector<std::string>& page_prefixes) {
  nlohmann::json pages = nlohmann::json::array();
  for (const auto& prefix : page_prefixes) pages.push_back(literal_prefix_pattern(prefix));
  nlohmann::json rules = nlohmann::json::array();
  // Order matters: this blocks every top-level document, and each later prefix rule cancels it for
  // its own pages. Put last, it would block those pages too.
  rules.push_back({{"trigger", top_level_document(".*")}, {"action", {{"type", "block"}}}});
  for (const auto& page : pages)
    rules.push_back({{"trigger", top_level_document(page)}, {"action", {{"type", "ignore-previous-rules"}}}});
  // Stays after the prefix rules, which would otherwise cancel it for the documents they match. It
  // blocks asset URLs unless the frame's URL matches one of the pages.
  rules.push_back({{"trigger",
                    {{"url-filter", std::string("^") + kAssetScheme + ":"}, {"unless-frame-url", std::move(pages)}}},
                   {"action", {{"type", "block"}}}});
  return rules.dump();
}

void install_window_rules(WebKitUserContentManager* manager, const std::filesystem::path& store_folder,
                          std::function<void()> done) {
  // Holds a reference to the manager until the save completes; the callback takes ownership and
  // frees it on every path.
  struct Pending {
    GObjectPtr<WebKitUserContentManager> manager;
    std::function<void()> done;
  };
  GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(store_folder.c_str()));
  const std::string json = window_rules_json(window_page_prefixes());
  // g_bytes_new copies the text, so `json` may go out of scope while the save is running.
  const BytesPtr bytes(g_bytes_new(json.data(), json.size()));
  webkit_user_content_filter_store_save(
      store.get(), kRulesIdentifier, bytes.get(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        const ContentFilterPtr filter(
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr));
        // A failed save gives a null filter: nothing is added, yet done() still runs and the
        // caller is not left waiting.
        if (filter) webkit_user_content_manager_add_filter(pending->manager.get(), filter.get());
        pending->done();
      },
      new Pending{GObjectPtr<WebKitUserContentManager>::ref(manager), std::move(done)});
}

}  // namespace quarn::gtk
