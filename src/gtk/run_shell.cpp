#include "gtk/run_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtk/app_handle.h"
#include "gtk/deep_links.h"
#include "gtk/network_warmup.h"
#include "gtk/owned.h"
#include "gtk/shell_commands.h"
#include "gtk/web_window.h"

namespace quarn::gtk {

namespace {

// The configured windows exist before the start-up hook runs, and both happen once.
void start(Shell& shell) {
  if (shell.started) return;
  shell.started = true;
  for (const auto& window : shell.context.config.windows)
    if (window.create) create_web_window(shell, window);
  if (shell.setup != nullptr) {
    ShellDeepLinks deep_links(shell);
    SetupContext setup{shell.handle, deep_links};
    (void)shell.setup(setup);
  }
}

void on_startup(GtkApplication* /*application*/, gpointer data) { start_network_early(*static_cast<Shell*>(data)); }

void on_activate(GtkApplication* /*application*/, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.started) {
    // A second launch without links brings the window forward.
    if (auto* main = shell.find_window(config::kMainWindowLabel)) gtk_window_present(main->window);
    return;
  }
  start(shell);
}

void on_open(GtkApplication* /*application*/, GFile** files, int count, const char* /*hint*/, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  auto uris = uris_of(files, count);
  if (!shell.started) {
    shell.launch_links = std::move(uris);
    start(shell);
    return;
  }
  raise_deep_links(shell, uris);
}

// The deep-link component reads the program's own launch arguments; nothing else does.
std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    arguments.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (arguments.empty()) arguments.emplace_back("quarn-desktop");
  return arguments;
}

Status check_context(const Context& context) {
  if (context.config.windows.empty()) return fail("the configuration has no window");
  for (const auto& window : context.config.windows)
    if (window.label.empty()) return fail("a window label must not be empty");
  return {};
}

}  // namespace

Status run_window_shell(const Builder& builder, Context context) {
  if (auto valid = check_context(context); !valid) return valid;
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display: ") + (display != nullptr ? display : ""));
  }
  // Owned here for the life of the process: this function never returns once the application runs,
  // and worker threads keep using the shell through the application handle until the process ends.
  Shell shell;
  shell.context = std::move(context);
  shell.components = builder.components();
  shell.setup = builder.setup_hook();
  shell.handler = builder.handler();
  shell.handle = std::make_shared<ShellAppHandle>(shell);
  shell.commands.emplace(shell_command_rows(shell));

  // One instance per user: a second launch hands its links to the running one and exits.
  GObjectPtr<GtkApplication> application(
      gtk_application_new(shell.context.config.identity.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
  shell.application = application.get();
  // Emitted in the first instance only, as it registers and before it makes its window: a second
  // launch, which hands its links over and exits, starts no network side.
  g_signal_connect(application.get(), "startup", G_CALLBACK(on_startup), &shell);
  g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &shell);
  g_signal_connect(application.get(), "open", G_CALLBACK(on_open), &shell);

  // A session that ends, or Ctrl+C in a terminal, quits like closing the window: status 0.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal_number, +[](gpointer app) -> gboolean {
      g_application_quit(G_APPLICATION(app));
      return G_SOURCE_CONTINUE;
    }, application.get());

  auto arguments = process_arguments();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(application.get()), static_cast<int>(arguments.size()), argv.data());
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace quarn::gtk
