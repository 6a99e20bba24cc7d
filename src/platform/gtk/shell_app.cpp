/*
 * Runs a GTK application with one window that shows one web view. run_shell checks the
 * configuration and starts the event loop; the activate signal then creates the window from the
 * first configured entry.
 */
#include "platform/gtk/shell_app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "platform/gtk/gobject_ptr.h"

namespace quarn::platform::gtk {

namespace {

struct Shell {
  config::Context context;
  GtkWidget* window = nullptr;
};

// Needs at least one window in the configuration, which run_shell has checked before the loop
// starts.
void create_window(Shell& shell, GtkApplication* application) {
  const auto& config = shell.context.config.windows.front();
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.inner_size.width),
                              static_cast<int>(config.inner_size.height));
  GtkWidget* web_view = webkit_web_view_new();
  // The container takes over the web view's floating reference, so the view is freed with the
  // window.
  gtk_container_add(GTK_CONTAINER(window), web_view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), config.url.c_str());
  gtk_widget_show_all(window);
  shell.window = window;
}

}  // namespace

Status run_shell(config::Context context, const std::vector<Component>& /*components*/, SetupHook /*setup*/,
                 CommandHandler /*handler*/) {
  if (context.config.windows.empty() || context.config.windows.front().label.empty())
    return fail("the window configuration has no label");
  // Lives on this stack frame while the signal handler holds its address, which holds because the
  // loop runs inside this call.
  Shell shell{std::move(context)};
  GObjectPtr<GtkApplication> application(
      gtk_application_new(shell.context.config.identity.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(application.get(), "activate", G_CALLBACK(+[](GtkApplication* app, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     // Activation can come again, for instance when the program is launched a
                     // second time; the test keeps it to one window.
                     if (!shell->window) create_window(*shell, app);
                   }),
                   &shell);
  const int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
  // Ends the process with the loop's status, so this function returns only when the configuration
  // is refused.
  std::exit(status);
}

}  // namespace quarn::platform::gtk
