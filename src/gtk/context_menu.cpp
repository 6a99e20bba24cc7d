/*
 * Rewrites the engine's context menu each time it is about to open. One pass takes out the
 * unwanted stock entries and swaps the link entry for one that goes to the desktop. The library
 * entry is then appended, and separators are tidied last, because both earlier steps can leave
 * them stray. Clicks come back later as actions, with the link carried in the action's target and
 * the window found through its WindowState.
 */
#include "gtk/context_menu.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/translations.h"
#include "gtk/browser_handoff.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"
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

bool is_removed(WebKitContextMenuItem* item) {
  const auto action = webkit_context_menu_item_get_stock_action(item);
  return std::find(kRemoved.begin(), kRemoved.end(), action) != kRemoved.end();
}

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item) != FALSE; }

// No separator first, last, or next to another, once entries are gone.
void tidy_separators(WebKitContextMenu* menu) {
  // The count is read anew each round and i moves on only past a kept item, because a removal
  // shifts the next item into place i.
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const guint count = webkit_context_menu_get_n_items(menu);
    // Separator, Copy, separator, separator, Paste becomes Copy, separator, Paste: the first goes
    // for its position, the next because another follows it. The test for the last place comes
    // before the look at i + 1, which would otherwise reach past the end.
    const bool stray = is_separator(item) && (i == 0 || i + 1 == count ||
                                              is_separator(webkit_context_menu_get_item_at_position(menu, i + 1)));
    if (stray) webkit_context_menu_remove(menu, item);
    else ++i;
  }
}

WebKitContextMenuItem* open_link_item(const char* link) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new("open-link", G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* uri, gpointer) {
                     (void)open_with_desktop(g_variant_get_string(uri, nullptr));
                   }),
                   nullptr);
  // The link is copied into the target, so it stays valid after the hit test result is gone.
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link", g_variant_new_string(link));
}

// The window's one action, made with its first menu: it goes with the window's state.
WebKitContextMenuItem* library_item(WindowState& state) {
  if (!state.library_action) {
    state.library_action = GObjectPtr<GSimpleAction>(g_simple_action_new("downloaded-manga", nullptr));
    g_signal_connect(state.library_action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                       auto& chosen = *static_cast<WindowState*>(data);
                       // Looked up by label at the time of the click; without such a window the
                       // click does nothing.
                       if (WebWindow* window = chosen.backend.find_window(chosen.label))
                         perform(chosen.backend, *window, WindowAction::ShowOfflineLibrary);
                     }),
                     &state);
  }
  const std::string label = config::translate(user_language(), "Downloaded manga");
  return webkit_context_menu_item_new_from_gaction(G_ACTION(state.library_action.get()), label.c_str(), nullptr);
}

gboolean on_context_menu(WebKitWebView* /*web_view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* hit, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (is_removed(item)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK && link != nullptr) {
      webkit_context_menu_remove(menu, item);
      // The replacement takes the same position, and the step past it below keeps it from being
      // examined again.
      webkit_context_menu_insert(menu, open_link_item(link), static_cast<gint>(i));
    }
    ++i;
  }
  // A menu left empty gets no separator, so the library entry then stands alone.
  if (webkit_context_menu_get_n_items(menu) > 0) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, library_item(state));
  tidy_separators(menu);
  // FALSE lets the engine show the menu as changed here; TRUE would suppress it.
  return FALSE;
}

}  // namespace

void trim_context_menu(WindowState& state) {
  g_signal_connect(state.web_view, "context-menu", G_CALLBACK(on_context_menu), &state);
}

}  // namespace quarn::gtk
