#include "gtk/context_menu.h"

#include <algorithm>
#include <array>
#include <string>

#include "gtk/browser_handoff.h"
#include "gtk/navigation_policy.h"
#include "gtk/owned.h"
#include "gtk/window_actions.h"

namespace quarn::gtk {

namespace {

// Entries that need a second window, a download or the inspector, none of which this program has.
constexpr std::array kRemoved = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,  WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,   WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
};

struct Target {
  Shell* shell;
  std::string label;
};

bool is_removed(WebKitContextMenuItem* item) {
  const auto action = webkit_context_menu_item_get_stock_action(item);
  return std::find(kRemoved.begin(), kRemoved.end(), action) != kRemoved.end();
}

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item) != FALSE; }

// No separator first, last, or next to another, once entries are gone.
void tidy_separators(WebKitContextMenu* menu) {
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const guint count = webkit_context_menu_get_n_items(menu);
    const bool stray = is_separator(item) && (i == 0 || i + 1 == count ||
                                              is_separator(webkit_context_menu_get_item_at_position(menu, i + 1)));
    if (stray) webkit_context_menu_remove(menu, item);
    else ++i;
  }
}

// A link to a page the window may show opens in the window; any other goes to the desktop.
WebKitContextMenuItem* open_link_item(const Target& target, const char* link) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new("open-link", G_VARIANT_TYPE_STRING));
  g_signal_connect_data(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* uri, gpointer data) {
                          auto& chosen = *static_cast<Target*>(data);
                          const char* address = g_variant_get_string(uri, nullptr);
                          WebWindow* window = chosen.shell->find_window(chosen.label);
                          if (window != nullptr && may_show_in_window(address))
                            webkit_web_view_load_uri(window->web_view, address);
                          else
                            (void)open_with_desktop(address);
                        }),
                        new Target(target), [](gpointer data, GClosure*) { delete static_cast<Target*>(data); },
                        GConnectFlags{});
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link", g_variant_new_string(link));
}

WebKitContextMenuItem* library_item(const Target& target) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new("downloaded-manga", nullptr));
  g_signal_connect_data(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                          auto& chosen = *static_cast<Target*>(data);
                          if (WebWindow* window = chosen.shell->find_window(chosen.label))
                            perform(*chosen.shell, *window, WindowAction::ShowOfflineLibrary);
                        }),
                        new Target(target), [](gpointer data, GClosure*) { delete static_cast<Target*>(data); },
                        GConnectFlags{});
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Downloaded manga", nullptr);
}

gboolean on_context_menu(WebKitWebView* /*web_view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* hit, gpointer data) {
  const auto& target = *static_cast<Target*>(data);
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (is_removed(item)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK && link != nullptr) {
      webkit_context_menu_remove(menu, item);
      webkit_context_menu_insert(menu, open_link_item(target, link), static_cast<gint>(i));
    }
    ++i;
  }
  if (webkit_context_menu_get_n_items(menu) > 0) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, library_item(target));
  tidy_separators(menu);
  return FALSE;
}

}  // namespace

void trim_context_menu(Shell& shell, const WebWindow& window) {
  g_signal_connect_data(window.web_view, "context-menu", G_CALLBACK(on_context_menu), new Target{&shell, window.label},
                        [](gpointer data, GClosure*) { delete static_cast<Target*>(data); }, GConnectFlags{});
}

}  // namespace quarn::gtk
