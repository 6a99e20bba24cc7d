/*
 * Builds the content rules as JSON text, names them by a digest of that text and gets them to the
 * content manager by way of the engine's filter store. The work is a chain of asynchronous store
 * calls: a load first, then a save, which compiles, only if the load yields no filter. One
 * heap-allocated PendingRules travels down the chain, owned by whichever callback is running, and
 * both paths end in add_rules, which calls `done`.
 */
#include "gtk/window_rules.h"

#include <functional>
#include <memory>
#include <string>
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
  std::string pattern = "^";
  for (const char c : prefix) {
    if (std::string_view(R"(\.*+?()[]{}^$|)").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The block and its exceptions share this trigger, so an exception covers the same kind of request
// as the block does and nothing wider.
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
  // Order matters: the block on every top-level document comes first, and each page's
  // "ignore-previous-rules" after it lifts that block for matching addresses.
  rules.push_back({{"trigger", top_level_document(".*")}, {"action", {{"type", "block"}}}});
  for (const auto& page : pages)
    rules.push_back({{"trigger", top_level_document(page)}, {"action", {{"type", "ignore-previous-rules"}}}});
  // Stands after the exceptions, since an "ignore-previous-rules" further down would cancel it
  // too. `pages` is moved from here, so the loop reading it has to come before.
  rules.push_back({{"trigger",
                    {{"url-filter", std::string("^") + kAssetScheme + ":"}, {"unless-frame-url", std::move(pages)}}},
                   {"action", {{"type", "block"}}}});
  return rules.dump();
}

namespace {

// What the callbacks still need after install_window_rules has returned.
struct PendingRules {
  GObjectPtr<WebKitUserContentFilterStore> store;
  GObjectPtr<WebKitUserContentManager> manager;
  std::string identifier;
  std::string json;
  std::function<void()> done;
};

// Asked without a callback, the engine was seen to leave the filter in place: the removal is finished here.
void on_removed(GObject* source, GAsyncResult* result, gpointer /*data*/) {
  (void)webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
}

// Compiled rules of earlier versions of the program are of no more use.
void forget_other_rules(WebKitUserContentFilterStore* store, const std::string& kept) {
  // Every identifier but `kept` goes, whatever its prefix, so another rule list saved in the same
  // folder would be removed as well. The name is copied to the heap because the caller's
  // PendingRules is gone before the answer comes.
  webkit_user_content_filter_store_fetch_identifiers(
      store, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::string> kept(static_cast<std::string*>(data));
        auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
        g_auto(GStrv) identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
        // A failed listing gives null, and nothing is removed.
        for (char** identifier = identifiers; identifier != nullptr && *identifier != nullptr; ++identifier)
          if (*kept != *identifier)
            webkit_user_content_filter_store_remove(store, *identifier, nullptr, &on_removed, nullptr);
      },
      new std::string(kept));
}

void add_rules(PendingRules& pending, WebKitUserContentFilter* filter) {
  // Older lists are dropped only once a filter is in hand; without one the store stays as it is
  // and `done` still runs.
  if (filter != nullptr) {
    webkit_user_content_manager_add_filter(pending.manager.get(), filter);
    forget_other_rules(pending.store.get(), pending.identifier);
  }
  pending.done();
}

void compile_rules(std::unique_ptr<PendingRules> pending) {
  const BytesPtr bytes(g_bytes_new(pending->json.data(), pending->json.size()));
  PendingRules* handed = pending.release();
  webkit_user_content_filter_store_save(
      handed->store.get(), handed->identifier.c_str(), bytes.get(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<PendingRules> pending(static_cast<PendingRules*>(data));
        auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
        const ContentFilterPtr filter(webkit_user_content_filter_store_save_finish(store, result, nullptr));
        add_rules(*pending, filter.get());
      },
      handed);
}

}  // namespace

void install_window_rules(WebKitUserContentManager* manager, const std::filesystem::path& store_folder,
                          std::function<void()> done) {
  auto pending = std::make_unique<PendingRules>();
  pending->store = GObjectPtr<WebKitUserContentFilterStore>(webkit_user_content_filter_store_new(store_folder.c_str()));
  pending->manager = GObjectPtr<WebKitUserContentManager>::ref(manager);
  pending->json = window_rules_json(window_page_prefixes());
  // Named by their text: rules compiled by an earlier start are loaded rather than compiled again,
  // which took a processor's time while the window was being made, and other rules never are.
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, pending->json.c_str(),
                                                          static_cast<gssize>(pending->json.size()));
  pending->identifier = std::string(kRulesIdentifier) + "-" + digest;
  pending->done = std::move(done);
  // Ownership passes through the C callback as a raw pointer, taken out first because the call's
  // other arguments are read through it; the callback wraps it again at once.
  PendingRules* handed = pending.release();
  webkit_user_content_filter_store_load(
      handed->store.get(), handed->identifier.c_str(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingRules> pending(static_cast<PendingRules*>(data));
        // Never compiled, or by an engine whose compiled form differs: compiled now.
        const ContentFilterPtr filter(
            webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr));
        // add_rules only borrows, so `pending` is freed as this callback returns; otherwise
        // ownership moves on to the save.
        if (filter) return add_rules(*pending, filter.get());
        compile_rules(std::move(pending));
      },
      handed);
}

}  // namespace quarn::gtk
