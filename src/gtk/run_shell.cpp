#include "gtk/run_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtk/app_handle.h"
#include "gtk/deep_links.h"
#include "gtk/download_watch.h"
#include "gtk/launch_handover.h"
#include "gtk/network_warmup.h"
#include "gtk/owned.h"
#include "gtk/backend_commands.h"
#include "gtk/web_window.h"
#include "gtk/window_memory.h"

namespace quarn::gtk {

namespace {

// How often a launch tries again to reach or become the running program, and how long it waits
// in between: long enough for an instance that is ending to end.
constexpr int kLaunchAttempts = 100;
constexpr gulong kLaunchRetryMicroseconds = 50000;

// The configured windows exist before the start-up hook runs, and both happen once.
void start(Backend& backend) {
  if (backend.started) return;
  backend.started = true;
  for (const auto& window : backend.context.config.windows)
    if (window.create) create_web_window(backend, window);
  if (backend.setup != nullptr) {
    BackendDeepLinks deep_links(backend);
    SetupContext setup{backend.handle, deep_links};
    (void)backend.setup(setup);
  }
}

// A launch that reaches the program after its window was closed, before the program has ended,
// opens the window again rather than being lost.
void reopen_windows(Backend& backend) {
  for (const auto& window : backend.context.config.windows)
    if (window.create && backend.find_window(window.label) == nullptr) create_web_window(backend, window);
}

void on_startup(GtkApplication* /*application*/, gpointer data) {
  auto& backend = *static_cast<Backend*>(data);
  add_download_actions(backend);
  start_network_early(backend);
}

void on_activate(GtkApplication* /*application*/, gpointer data) {
  auto& backend = *static_cast<Backend*>(data);
  if (backend.started) {
    reopen_windows(backend);
    // A second launch without links brings the window forward.
    if (auto* main = backend.find_window(config::kMainWindowLabel)) gtk_window_present(main->window);
    return;
  }
  start(backend);
}

// Quitting (Ctrl+Q, the session ending) ends the program with its windows still open: their sizes
// are kept here, as closing one keeps its own.
void on_shutdown(GtkApplication* /*application*/, gpointer data) {
  for (const auto& [label, window] : static_cast<Backend*>(data)->windows) {
    note_window_size(*window.state);
    keep_window_size(*window.state);
  }
}

// The links of the schemes the deep-link component answers to, as the configuration names them;
// anything else a launch was given (a file, another scheme's address) is no link of the program's.
std::vector<std::string> links_of(const Backend& backend, std::vector<std::string> uris) {
  const auto schemes = config::deep_link_schemes(backend.context.config);
  std::erase_if(uris, [&](const std::string& uri) {
    g_autofree char* scheme = g_uri_parse_scheme(uri.c_str());
    return scheme == nullptr || std::none_of(schemes.begin(), schemes.end(), [&](const std::string& name) {
             return g_ascii_strcasecmp(scheme, name.c_str()) == 0;
           });
  });
  return uris;
}

void on_open(GtkApplication* application, GFile** files, int count, const char* /*hint*/, gpointer data) {
  auto& backend = *static_cast<Backend*>(data);
  auto uris = links_of(backend, uris_of(files, count));
  // Nothing left is a launch without links.
  if (uris.empty()) return on_activate(application, data);
  if (!backend.started) {
    backend.launch_links = std::move(uris);
    start(backend);
    return;
  }
  reopen_windows(backend);
  raise_deep_links(backend, uris);
}

Status check_context(const Context& context) {
  if (context.config.windows.empty()) return fail("the configuration has no window");
  for (const auto& window : context.config.windows)
    if (window.label.empty()) return fail("a window label must not be empty");
  return {};
}

// A second launch hands its links over before it starts anything of its own (the toolkit, and
// with it the desktop's accessibility bus), so that the running window has them at once. The
// first launch keeps the session bus's connection for its own registration.
GObjectPtr<GDBusConnection> hand_over_early(const std::string& id, const std::vector<std::string>& arguments) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus && hand_launch_to_running_instance(bus.get(), id, arguments)) std::exit(0);
  return bus;
}

}  // namespace

Status run_window_shell(const Builder& builder, Context context) {
  if (auto valid = check_context(context); !valid) return valid;
  // The deep-link component reads the program's own launch arguments; nothing else does.
  auto arguments = builder.arguments();
  if (arguments.empty()) arguments.emplace_back("quarn-desktop");
  const auto session_bus = hand_over_early(context.config.identity.identifier, arguments);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display: ") + (display != nullptr ? display : ""));
  }
  // Owned here for the life of the process: this function never returns once the application runs,
  // and worker threads keep using the backend through the application handle until the process ends.
  Backend backend;
  backend.context = std::move(context);
  backend.setup = builder.setup_hook();
  backend.handle = std::make_shared<BackendAppHandle>(backend);
  backend.commands.emplace(command_table(backend, builder.commands()));
  if (auto granted = bridge::check_row_access(*backend.commands, backend.context.access); !granted) return granted;

  // One instance per user: a second launch hands its links to the running one and exits. Should
  // the running one end without taking them, this launch becomes the running program instead.
  GObjectPtr<GtkApplication> application;
  for (int attempt = 0;; ++attempt) {
    application = GObjectPtr<GtkApplication>(
        gtk_application_new(backend.context.config.identity.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
    // The program ships no toolkit resources (menus, icons) under its identifier; without a path to
    // look in, registering does not load the icon theme before the window's page starts loading.
    g_application_set_resource_base_path(G_APPLICATION(application.get()), nullptr);
    // Emitted while registering, in the first instance only and before it makes its window: a second
    // launch, which hands its links over and exits, adds no actions and starts no network side.
    backend.application = application.get();
    g_signal_connect(application.get(), "startup", G_CALLBACK(on_startup), &backend);
    if (attempt == kLaunchAttempts) break;
    if (!g_application_register(G_APPLICATION(application.get()), nullptr, nullptr)) break;
    if (!g_application_get_is_remote(G_APPLICATION(application.get()))) break;
    if (hand_launch_to_running_instance(g_application_get_dbus_connection(G_APPLICATION(application.get())),
                                        backend.context.config.identity.identifier, arguments))
      std::exit(0);
    g_usleep(kLaunchRetryMicroseconds);
  }
  g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &backend);
  g_signal_connect(application.get(), "open", G_CALLBACK(on_open), &backend);
  g_signal_connect(application.get(), "shutdown", G_CALLBACK(on_shutdown), &backend);

  // A session that ends, or Ctrl+C in a terminal, quits like closing the window: status 0.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal_number, +[](gpointer app) -> gboolean {
      g_application_quit(G_APPLICATION(app));
      return G_SOURCE_CONTINUE;
    }, application.get());

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(application.get()), static_cast<int>(arguments.size()), argv.data());
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace quarn::gtk
