#include "gtk/web_window.h"

#include <filesystem>

#include "gtk/bridge.h"
#include "gtk/context_menu.h"
#include "gtk/crash_recovery.h"
#include "gtk/download_watch.h"
#include "gtk/drop_guard.h"
#include "gtk/engine_threads.h"
#include "gtk/graphics_acceleration.h"
#include "gtk/loopback_ca.h"
#include "gtk/navigation_policy.h"
#include "gtk/offline_fallback.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"
#include "gtk/responsiveness_watch.h"
#include "gtk/schemes.h"
#include "gtk/script_dialogs.h"
#include "gtk/shortcuts.h"
#include "gtk/website_data_folders.h"
#include "gtk/window_icon.h"
#include "gtk/window_memory.h"
#include "gtk/window_rules.h"

namespace quarn::gtk {

namespace {

// Keeps website data (cookies, storage) between runs, in the folders named by the bundle
// identifier. Data that earlier versions kept elsewhere is moved there first; a move that fails
// leaves it where it was, and the web app starts afresh.
WebKitWebContext* persistent_web_context(Backend& backend) {
  const std::filesystem::path data_home = g_get_user_data_dir();
  const std::filesystem::path cache_home = g_get_user_cache_dir();
  const auto& identity = backend.context.config.identity;
  const auto folders = website_data_folders(data_home, cache_home, identity.identifier);
  const auto old_folders = old_website_data_folders(data_home, cache_home, identity.package_name);
  (void)move_folder_once(old_folders.data, folders.data);
  (void)move_folder_once(old_folders.cache, folders.cache);
  backend.engine_cache_folder = folders.cache;
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr));
  return webkit_web_context_new_with_website_data_manager(manager.get());
}

// What the window manager may do with the window: the functions a window without them leaves out
// of its menu and title bar (honoured by the window managers that read the Motif hints).
void offer_window_functions(GtkWidget* widget, gpointer data) {
  const auto& config = *static_cast<WindowState*>(data)->config;
  auto functions = static_cast<int>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
  if (config.resizable) functions |= GDK_FUNC_RESIZE;
  if (config.resizable && config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

void apply_window_flags(GtkWindow* window, const config::WindowConfig& config) {
  GdkGeometry limits{};
  limits.min_width = static_cast<int>(config.min_inner_size.width);
  limits.min_height = static_cast<int>(config.min_inner_size.height);
  auto hints = GDK_HINT_MIN_SIZE;
  if (config.max_inner_size) {
    limits.max_width = static_cast<int>(config.max_inner_size->width);
    limits.max_height = static_cast<int>(config.max_inner_size->height);
    hints = static_cast<GdkWindowHints>(hints | GDK_HINT_MAX_SIZE);
  }
  gtk_window_set_geometry_hints(window, nullptr, &limits, hints);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_accept_focus(window, config.focus);
  gtk_window_set_keep_above(window, config.always_on_top);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

void forget_window(Backend& backend, const std::string& label) {
  backend.windows.erase(label);
  std::lock_guard lock(backend.labels_mutex);
  backend.open_labels.erase(label);
}

}  // namespace

WebKitWebContext* shared_web_context(Backend& backend) {
  if (backend.web_context == nullptr) {
    backend.web_context = persistent_web_context(backend);
    keep_engine_threads_ordinary();
    // The page is remote: its web process runs sandboxed.
    webkit_web_context_set_sandbox_enabled(backend.web_context, TRUE);
    refuse_engine_downloads(backend.web_context, backend);
    register_schemes(backend.web_context, backend);
  }
  return backend.web_context;
}

void create_web_window(Backend& backend, const config::WindowConfig& config) {
  WebKitWebContext* context = shared_web_context(backend);
  GObjectPtr<WebKitUserContentManager> manager(create_bridge(backend));
  refuse_foreign_dialogs(manager.get());
  // The first page loads once the engine applies the window's rules, unless something (a sign-in
  // link) has sent the window elsewhere meanwhile; the rules compile while the window is made. The
  // window shows after the load has started: showing it takes the main thread tens of milliseconds
  // that the page's load no longer waits for. A window closed meanwhile (the program quitting as it
  // starts) is neither loaded nor shown again, nor is one made anew since under the same label; one
  // that a second launch brought forward meanwhile stays shown.
  install_window_rules(manager.get(), backend.engine_cache_folder / "rules",
                       [&backend, label = config.label, manager = manager.get(), url = config.url,
                        visible = config.visible, focus = config.focus] {
                         const WebWindow* open = backend.find_window(label);
                         if (open == nullptr || webkit_web_view_get_user_content_manager(open->web_view) != manager)
                           return;
                         if (webkit_web_view_get_uri(open->web_view) == nullptr)
                           webkit_web_view_load_uri(open->web_view, url.c_str());
                         const bool brought_forward = gtk_widget_get_visible(GTK_WIDGET(open->window)) != FALSE;
                         gtk_widget_show_all(GTK_WIDGET(open->window));
                         if (!visible && !brought_forward) gtk_widget_hide(GTK_WIDGET(open->window));
                         if (focus) gtk_widget_grab_focus(GTK_WIDGET(open->web_view));
                       });
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), config.javascript);
  webkit_settings_set_enable_developer_extras(settings.get(), config.devtools);
  avoid_software_gl(settings.get());
  // An ephemeral view keeps no website data, whatever its context's data manager keeps.
  auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                manager.get(), "settings", settings.get(), "is-ephemeral",
                                                static_cast<gboolean>(config.incognito), nullptr));
  trust_test_ca_for_loopback(web_view);
  // The window's state is made first: every handler below is given it.
  auto state = std::make_unique<WindowState>(backend, config.label);
  state->config = &config;
  state->web_view = web_view;
  keep_window_on_service(*state);
  track_program_page(*state);
  if (config.drag_drop) refuse_unclaimed_drops(web_view);
  stop_dialog_loops(*state);
  recover_from_crashes(*state, config.url);
  end_web_process_when_unresponsive(*state);
  if (config.label == config::kMainWindowLabel)
    watch_for_offline(*state, config.url, [&backend, label = config.label](bool answers) {
      // The program's own page decides whether to go back (it may be showing a saved manga).
      if (WebWindow* window = backend.find_window(label))
        deliver_event_to_window(backend, *window, answers ? kServiceReachableEvent : kServiceUnreachableEvent, "null");
    });
  auto* window = GTK_WINDOW(gtk_application_window_new(backend.application));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.inner_size.width),
                              static_cast<int>(config.inner_size.height));
  apply_window_flags(window, config);
  if (!config.maximizable || !config.minimizable)
    g_signal_connect(window, "realize", G_CALLBACK(offer_window_functions), state.get());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));

  state->window = window;
  give_icon_after_first_load(*state);
  restore_window_size(*state, config);
  answer_shortcuts(*state);
  trim_context_menu(*state);
  // Closing the window keeps its size and forgets it, and with it its state, which disconnects its
  // handlers first.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     const auto& closing = *static_cast<WindowState*>(data);
                     keep_window_size(closing);
                     forget_window(closing.backend, std::string(closing.label));
                   }),
                   state.get());
  // The close button, Ctrl+W: asked first while a download runs.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* closed, GdkEvent*, gpointer data) -> gboolean {
                     auto& closing = *static_cast<WindowState*>(data);
                     if (!may_quit(closing.backend, GTK_WINDOW(closed))) return TRUE;
                     note_window_size(closing);
                     return FALSE;
                   }),
                   state.get());
  backend.windows[config.label] = WebWindow{config.label, window, web_view, std::move(state)};
  {
    std::lock_guard lock(backend.labels_mutex);
    backend.open_labels.insert(config.label);
  }
}

}  // namespace quarn::gtk
