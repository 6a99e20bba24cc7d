#pragma once
// A launch while the program already runs hands its links (or, without links, a request to come
// forward) to the running instance and waits for its answer. An instance that is ending may
// never answer; the launch then comes back with false, and should become the running program.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace quarn::gtk {

// Whether the running instance took the launch. `application` is registered and remote;
// `arguments` are the process's, its name first.
bool hand_launch_to_running_instance(GApplication* application, const std::vector<std::string>& arguments);

// Arguments that only the toolkit's own command-line handling understands (options).
bool has_options(const std::vector<std::string>& arguments);

}  // namespace quarn::gtk
