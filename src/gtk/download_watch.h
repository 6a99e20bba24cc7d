#pragma once
// Saving a whole manga, as the desktop sees it: a quit or a close asks first while one runs; the
// dock's icon shows the progress (the LauncherEntry signal that docks and task managers read);
// and when one ends while the window is not the active one, a desktop notification says so.
#include <string>

#include "bridge/call.h"
#include "gtk/backend.h"

namespace quarn::gtk {

// The reply of a download_manga call, counted as running until it is answered.
bridge::Reply watch_download(Backend& backend, bridge::Reply reply);

// A "download-progress" event's payload ({"current", "total"}), from any thread.
void note_download_progress(Backend& backend, const std::string& payload);

// Whether the program may end now: true without a running download, or when the user chose to
// quit anyway; asks over `parent` (which may be null).
bool may_quit(Backend& backend, GtkWindow* parent);

// The "Show in folder" action of the notifications, on the application.
void add_download_actions(Backend& backend);

}  // namespace quarn::gtk
