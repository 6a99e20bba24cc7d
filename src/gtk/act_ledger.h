#pragma once
// The user's acts on a window and the hand-overs to the browser they allow: each act allows one
// hand-over, for a few seconds, and hand-overs are at least a second apart.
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

}  // namespace quarn::gtk
