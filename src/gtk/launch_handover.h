#pragma once
// A launch while the program already runs hands its links (or, without links, a request to come
// forward) to the running instance and waits for its answer. An instance that is ending may
// never answer; the launch then comes back with false, and should become the running program.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace quarn::gtk {

// Whether the running instance took the launch: `bus` is the session bus, `id` the application's
// identifier, `arguments` the process's, its name first. Without a running instance the answer
// comes at once, and is false.
bool hand_launch_to_running_instance(GDBusConnection* bus, const std::string& id,
                                     const std::vector<std::string>& arguments);

}  // namespace quarn::gtk
