#pragma once
// Modal dialogs a page opens (alert, confirm, prompt, print): only the service's and the program's
// own frames may open them, and a page that opens them in a loop gets no more of them.
#include <webkit2/webkit2.h>

#include "gtk/window_state.h"

namespace quarn::gtk {

// Adds the script that answers dialogs at once in every frame of another origin.
void refuse_foreign_dialogs(WebKitUserContentManager* manager);

// A page that has opened kDialogsPerPage dialogs within kDialogWindow gets no more until a page is
// loaded anew (a reload included): each further one is answered at once, as a dismissed dialog.
void stop_dialog_loops(WindowState& state);

}  // namespace quarn::gtk
