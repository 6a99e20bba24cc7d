#include "gtk/user_acts.h"

namespace quarn::gtk {

namespace {

constexpr const char* kLedgerKey = "quarn-user-acts";

ActLedger& ledger_of(WebKitWebView* web_view) {
  auto* ledger = static_cast<ActLedger*>(g_object_get_data(G_OBJECT(web_view), kLedgerKey));
  if (ledger == nullptr) {
    ledger = new ActLedger;
    g_object_set_data_full(G_OBJECT(web_view), kLedgerKey, ledger, [](gpointer data) { delete static_cast<ActLedger*>(data); });
  }
  return *ledger;
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer /*data*/) {
  if (event->type == GDK_BUTTON_PRESS) ledger_of(WEBKIT_WEB_VIEW(widget)).act(g_get_monotonic_time());
  return FALSE;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer /*data*/) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      ledger_of(WEBKIT_WEB_VIEW(widget)).act(g_get_monotonic_time());
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void ActLedger::act(gint64 now) {
  m_act_at = now;
  m_act_open = true;
}

bool ActLedger::take(gint64 now) {
  if (!m_act_open || now - m_act_at > kActLasts) return false;
  if (m_handed && now - m_handed_at < kHandOversApart) return false;
  m_act_open = false;
  m_handed = true;
  m_handed_at = now;
  return true;
}

void watch_user_acts(WebKitWebView* web_view) {
  (void)ledger_of(web_view);
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

bool take_user_act(WebKitWebView* web_view) { return ledger_of(web_view).take(g_get_monotonic_time()); }

}  // namespace quarn::gtk
