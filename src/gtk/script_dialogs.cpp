#include "gtk/script_dialogs.h"

#include <string>

#include <nlohmann/json.hpp>

#include "common/embedded.h"
#include "config/build_settings.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"
#include "url/url.h"

namespace quarn::gtk {

namespace {

// A page that asks a question now and then is never stopped; one that opens dialog after dialog is
// stopped after a few Returns.
constexpr std::size_t kDialogsPerPage = 4;
constexpr gint64 kDialogWindow = gint64{30} * G_USEC_PER_SEC;

// The origins whose frames may open dialogs, as a page's `self.origin` reads them.
nlohmann::json dialog_origins() {
  auto origins = nlohmann::json::array({std::string(kAppScheme) + "://localhost"});
  if (auto service = url::parse_url(config::kServiceOrigin)) origins.push_back(service->origin());
  if (config::kDevOrigins) {
    origins.push_back("http://localhost:3000");
    origins.push_back("http://127.0.0.1:3000");
  }
  return origins;
}

// Whether this dialog may open: false once the page has opened too many of them.
bool may_open(DialogPace& pace) {
  if (pace.stopped) return false;
  const gint64 now = g_get_monotonic_time();
  while (!pace.opened.empty() && now - pace.opened.front() > kDialogWindow) pace.opened.pop_front();
  if (pace.opened.size() >= kDialogsPerPage) {
    pace.stopped = true;
    return false;
  }
  pace.opened.push_back(now);
  return true;
}

// Handled here, unanswered (the engine completes it when the handler returns): alert returns,
// confirm gives false, prompt null; a page that asks whether to be left is left, or it could keep
// the window on itself.
gboolean on_script_dialog(WebKitWebView* /*web_view*/, WebKitScriptDialog* dialog, gpointer data) {
  if (may_open(static_cast<WindowState*>(data)->dialogs)) return FALSE;
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

gboolean on_print(WebKitWebView* /*web_view*/, WebKitPrintOperation* /*operation*/, gpointer data) {
  return may_open(static_cast<WindowState*>(data)->dialogs) ? FALSE : TRUE;
}

void dialogs_on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowState*>(data)->dialogs = DialogPace{};
}

}  // namespace

void refuse_foreign_dialogs(WebKitUserContentManager* manager) {
  const std::string source =
      "(" + std::string(embedded::as_text(embedded::script_dialog_guard())) + ")(" + dialog_origins().dump() + ");";
  const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

void stop_dialog_loops(WindowState& state) {
  g_signal_connect(state.web_view, "script-dialog", G_CALLBACK(on_script_dialog), &state);
  g_signal_connect(state.web_view, "print", G_CALLBACK(on_print), &state);
  g_signal_connect(state.web_view, "load-changed", G_CALLBACK(dialogs_on_load_changed), &state);
}

}  // namespace quarn::gtk
