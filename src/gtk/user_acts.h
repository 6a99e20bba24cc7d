#pragma once
// What the engine hands to the desktop's browser (a refused top-level page, a new window, a file
// to save) needs an act of the user: a click or an activating key (Enter, Space) on the window.
// Each act allows one hand-over, for a few seconds; hand-overs are at least a second apart, so
// that a held key or a page that navigates in a loop launches no stream of browsers.
#include <webkit2/webkit2.h>

#include <glib.h>

namespace quarn::gtk {

class ActLedger {
 public:
  static constexpr gint64 kActLasts = gint64{10} * G_USEC_PER_SEC;
  static constexpr gint64 kHandOversApart = G_USEC_PER_SEC;

  void act(gint64 now);
  // Whether a hand-over may happen now; if so, it spends the act.
  bool take(gint64 now);

 private:
  gint64 m_act_at = 0;
  bool m_act_open = false;
  gint64 m_handed_at = 0;
  bool m_handed = false;
};

// Counts the acts on `web_view` from now on.
void watch_user_acts(WebKitWebView* web_view);
// Spends an act on `web_view` for one hand-over, if there is one to spend.
bool take_user_act(WebKitWebView* web_view);

}  // namespace quarn::gtk
