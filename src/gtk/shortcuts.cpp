/*
 * Turns key presses and the mouse's side buttons on a window's web view into WindowActions and
 * hands them to perform(). Keys arrive by two routes: arrow keys as JSON messages from a script
 * injected into the page, the others through the widget's key-press-event. Both routes meet in
 * shortcut_action(), a plain table lookup, and then in act(), which finds the window by its label
 * and runs the action. The handlers hold a raw pointer to the WindowState, so it must stay alive
 * for as long as they are connected.
 */
#include "gtk/shortcuts.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "common/embedded.h"
#include "gtk/owned.h"

namespace quarn::gtk {

namespace {

struct Shortcut {
  guint keyval;  // lower case
  // Compared for equality, not as a subset: Ctrl+Alt+R matches no entry, although Ctrl+R does.
  GdkModifierType modifiers;
  WindowAction action;
};

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
// C++ turns the OR of two plain enumerators into an int, hence the cast back.
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto kAlt = GDK_MOD1_MASK;

constexpr std::array kShortcuts = {
    Shortcut{GDK_KEY_F5, kNone, WindowAction::Reload},
    Shortcut{GDK_KEY_r, kCtrl, WindowAction::Reload},
    Shortcut{GDK_KEY_F5, kCtrl, WindowAction::ReloadBypassingCache},
    Shortcut{GDK_KEY_r, kCtrlShift, WindowAction::ReloadBypassingCache},
    Shortcut{GDK_KEY_Left, kAlt, WindowAction::Back},
    Shortcut{GDK_KEY_Right, kAlt, WindowAction::Forward},
    Shortcut{GDK_KEY_Back, kNone, WindowAction::Back},
    Shortcut{GDK_KEY_Forward, kNone, WindowAction::Forward},
    Shortcut{GDK_KEY_q, kCtrl, WindowAction::Quit},
    Shortcut{GDK_KEY_w, kCtrl, WindowAction::Close},
    Shortcut{GDK_KEY_F11, kNone, WindowAction::ToggleFullscreen},
    Shortcut{GDK_KEY_l, kCtrlShift, WindowAction::ShowOfflineLibrary},
};

// Only where the window's configuration asks for them (zoom_hotkeys). "+" comes with Shift on many
// layouts, and "=" is the same key unshifted.
constexpr std::array kZoomShortcuts = {
    Shortcut{GDK_KEY_plus, kCtrl, WindowAction::ZoomIn},       Shortcut{GDK_KEY_plus, kCtrlShift, WindowAction::ZoomIn},
    Shortcut{GDK_KEY_equal, kCtrl, WindowAction::ZoomIn},      Shortcut{GDK_KEY_KP_Add, kCtrl, WindowAction::ZoomIn},
    Shortcut{GDK_KEY_minus, kCtrl, WindowAction::ZoomOut},     Shortcut{GDK_KEY_KP_Subtract, kCtrl, WindowAction::ZoomOut},
    Shortcut{GDK_KEY_0, kCtrl, WindowAction::ZoomReset},       Shortcut{GDK_KEY_KP_0, kCtrl, WindowAction::ZoomReset},
};

// The mouse's back and forward buttons.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// The arrow keys never come back from the engine (see js/shortcut_keys.js): they come from the
// page's script world instead, and only from there, so that none acts twice.
constexpr const char* kArrowKeysWorld = "quarn-shortcut-keys";
constexpr const char* kArrowKeysHandler = "quarnShortcut";

// Up and Down have no shortcut, but they belong to the same route, so on_key_press leaves them
// alone too.
bool is_arrow(guint keyval) {
  return keyval == GDK_KEY_Left || keyval == GDK_KEY_Right || keyval == GDK_KEY_Up || keyval == GDK_KEY_Down;
}

bool zoom_keys_of(const WindowState& state) { return state.config != nullptr && state.config->zoom_hotkeys; }

// The result tells a GTK handler whether the key was used up. It is false when there is no action
// or when no window is registered under the label, and the event then travels on.
bool act(WindowState& state, std::optional<WindowAction> action) {
  if (!action) return false;
  WebWindow* window = state.backend.find_window(state.label);
  if (window == nullptr) return false;
  perform(state.backend, *window, *action);
  return true;
}

// {"key": "Left", "alt": true, "ctrl": false, "shift": false, "meta": false}
void on_arrow_key(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  g_autofree char* text = jsc_value_to_string(value);
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // is dropped below.
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message["key"].is_string()) return;
  const guint keyval = gdk_keyval_from_name(message["key"].get<std::string>().c_str());
  // Limits this route to arrows: a message naming "q" with ctrl set cannot quit the program. An
  // unknown name gives GDK's void symbol, which is dropped here as well.
  if (!is_arrow(keyval)) return;
  const auto held = [&](const char* name, GdkModifierType mask) {
    return message.value(name, false) ? mask : static_cast<GdkModifierType>(0);
  };
  // Rebuilds the mask a GDK event would carry. "Left" with only alt true gives GDK_MOD1_MASK,
  // hence Back; with shift true as well, no entry matches.
  const auto modifiers = static_cast<GdkModifierType>(held("alt", GDK_MOD1_MASK) | held("ctrl", GDK_CONTROL_MASK) |
                                                      held("shift", GDK_SHIFT_MASK) | held("meta", GDK_META_MASK));
  auto& state = *static_cast<WindowState*>(data);
  (void)act(state, shortcut_action(keyval, modifiers, zoom_keys_of(state)));
}

// Reached only by keys the page left alone: the web view sends every key to the page first and
// hands back those it did not handle, which then run past the view's own handler to this one
// (seen with WebKitGTK 2.50.6).
gboolean on_key_press(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
  if (is_arrow(event->keyval)) return FALSE;
  auto& state = *static_cast<WindowState*>(data);
  return act(state, shortcut_action(event->keyval, static_cast<GdkModifierType>(event->state), zoom_keys_of(state)))
             ? TRUE
             : FALSE;
}

gboolean on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  // GDK sends double and triple clicks as extra events of other types beside the ordinary presses,
  // so checking the type makes each press count once.
  if (event->type != GDK_BUTTON_PRESS || (event->button != kBackButton && event->button != kForwardButton))
    return FALSE;
  auto& state = *static_cast<WindowState*>(data);
  WebWindow* window = state.backend.find_window(state.label);
  if (window == nullptr) return FALSE;
  perform(state.backend, *window, event->button == kBackButton ? WindowAction::Back : WindowAction::Forward);
  // Stops the event before the view's own handler, even if there was no page to go to.
  return TRUE;
}

}  // namespace

std::optional<WindowAction> shortcut_action(guint keyval, GdkModifierType state, bool zoom_keys) {
  // Drops lock and mouse button bits, so Num Lock does not spoil a match. Super and Meta are kept
  // although no table entry uses them: Super+F5 then differs from plain F5 and does nothing.
  const auto held = static_cast<GdkModifierType>(state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK |
                                                          GDK_SUPER_MASK | GDK_META_MASK));
  // Shift or Caps Lock makes GDK report an upper-case letter. Ctrl+Shift+R arrives as GDK_KEY_R,
  // is lowered to GDK_KEY_r and matches the entry with kCtrlShift.
  const guint key = gdk_keyval_to_lower(keyval);
  for (const auto& shortcut : kShortcuts)
    if (shortcut.keyval == key && shortcut.modifiers == held) return shortcut.action;
  if (zoom_keys)
    for (const auto& shortcut : kZoomShortcuts)
      if (shortcut.keyval == key && shortcut.modifiers == held) return shortcut.action;
  return std::nullopt;
}

void answer_shortcuts(WindowState& state) {
  // Emission ends at the first handler that returns TRUE, so connecting after the view's own
  // handler leaves out the keys it took. A plain connect would act before the page saw the key.
  g_signal_connect_after(state.web_view, "key-press-event", G_CALLBACK(on_key_press), &state);
  g_signal_connect(state.web_view, "button-press-event", G_CALLBACK(on_button_press), &state);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(state.web_view);
  const std::string source(embedded::as_text(embedded::script_shortcut_keys()));
  // Runs in all frames, so arrows pressed inside an embedded frame count too, and at document
  // start, before the page's own scripts. The two null lists put no limit on the page addresses.
  const UserScriptPtr script(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                              kArrowKeysWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  // Registered in the named world only: the page's own scripts run in the default world and do not
  // see this handler. The signal detail below must carry the same handler name.
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kArrowKeysHandler, kArrowKeysWorld);
  g_signal_connect(manager, (std::string("script-message-received::") + kArrowKeysHandler).c_str(),
                   G_CALLBACK(on_arrow_key), &state);
}

}  // namespace quarn::gtk
