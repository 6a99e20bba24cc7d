#pragma once
// A web process that stops answering (a script that never returns, in any frame, an
// advertisement's included) freezes the whole window: no paint, no keys, no sign-in link. The
// program asks it for a trivial answer every second and listens to the engine's own judgement
// (`is-web-process-responsive`, which it forms as input arrives); when either has gone unanswered
// for a few seconds, the process is ended and the window recovers as from a crash. A dialog the
// page opened holds the process until the user answers it, and is waited for: a script that
// never returns after one is still caught by the engine's judgement once the user acts.
#include "gtk/window_state.h"

namespace quarn::gtk {

void end_web_process_when_unresponsive(WindowState& state);

}  // namespace quarn::gtk
