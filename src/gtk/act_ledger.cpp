/*
 * Judges each hand-over against the latest act and the last grant; a refusal leaves the act open
 * for another try.
 */
#include "gtk/act_ledger.h"

namespace quarn::gtk {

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

}  // namespace quarn::gtk
