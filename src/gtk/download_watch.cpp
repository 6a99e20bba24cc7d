/*
 * Wraps a download's reply so that the download is counted from the call to its answer, and keeps
 * the dock, the notifications and the quit question in step with that count. The wrapper passes
 * the answer on first, then has the main thread lower the count, redraw the dock and perhaps
 * notify. Progress reports take another path: they leave their latest value in state shared under
 * a mutex, and a main-thread timer sends it on at a limited rate. The notification's button works
 * through an action that has to be added to the application separately.
 */
#include "gtk/download_watch.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/translations.h"
#include "gtk/main_thread.h"
#include "gtk/owned.h"
#include "gtk/program_page.h"
#include "images/cache_commands.h"

namespace quarn::gtk {

namespace {

constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kLauncherPath = "/com/velmor/quarn/desktop/LauncherEntry";
constexpr const char* kShowFolderAction = "show-in-folder";
// Positive, so it cannot collide with GTK's own response codes, which are negative.
constexpr int kQuitAnyway = 1;
constexpr guint kLauncherGapMs = 100;

// The dock's entry for the program's desktop file: a progress bar while `visible`.
void update_launcher(Backend& backend, double progress, bool visible) {
  // There is no connection when the application runs without a session bus; the dock is then left
  // alone.
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(backend.application));
  if (bus == nullptr) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress));
  g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(visible ? TRUE : FALSE));
  const std::string app_uri = "application://" + backend.context.config.identity.identifier + ".desktop";
  // Sent to no particular receiver, so whichever dock listens picks it up. The new variant is
  // floating and the call takes it over, so nothing is freed here.
  g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, kLauncherInterface, "Update",
                                g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
}

// `text` with its one `{name}` replaced by `value`; a translation keeps the placeholder.
std::string fill(std::string text, std::string_view name, std::string_view value) {
  // A text without the placeholder comes back unchanged.
  const auto at = text.find(name);
  if (at != std::string::npos) text.replace(at, name.size(), value);
  return text;
}

// A window that does not exist counts as inactive, so the notification is still sent.
bool window_is_active(Backend& backend) {
  WebWindow* window = backend.find_window(config::kMainWindowLabel);
  return window != nullptr && gtk_window_is_active(window->window) != FALSE;
}

// {"path", "pages"} when saved; the error's text otherwise.
void notify_end(Backend& backend, bool ok, const std::string& json) {
  const auto answer = nlohmann::json::parse(json, nullptr, false);
  const std::string language = user_language();
  const std::string title =
      ok ? config::translate(language, "Download finished") : config::translate(language, "Download failed");
  GObjectPtr<GNotification> notification(g_notification_new(title.c_str()));
  if (ok && answer.is_object() && answer["path"].is_string() && answer["pages"].is_number_unsigned()) {
    const auto path = answer["path"].get<std::string>();
    // The path goes in last: a folder whose name happens to contain "{count}" is then shown as it
    // is.
    const std::string body = fill(fill(config::translate(language, "Saved {count} pages to {path}"), "{count}",
                                       std::to_string(answer["pages"].get<unsigned>())),
                                  "{path}", path);
    g_notification_set_body(notification.get(), body.c_str());
    const std::string show = config::translate(language, "Show in folder");
    // The "app." prefix addresses an action on the application, and the target has to be a string,
    // the type that action is declared with.
    g_notification_add_button_with_target_value(notification.get(), show.c_str(),
                                                (std::string("app.") + kShowFolderAction).c_str(),
                                                g_variant_new_string(path.c_str()));
  } else if (!ok && answer.is_string()) {
    g_notification_set_body(notification.get(), answer.get<std::string>().c_str());
  }
  // The fixed id makes a newer notification replace the one before it.
  g_application_send_notification(G_APPLICATION(backend.application), "download", notification.get());
}

void download_ended(Backend& backend, bool ok, const std::string& json) {
  if (backend.downloads_running > 0) --backend.downloads_running;
  // With two downloads running, the end of one leaves the bar visible; the end of the last one
  // hides it.
  update_launcher(backend, ok ? 1.0 : 0.0, backend.downloads_running > 0);
  if (!window_is_active(backend)) notify_end(backend, ok, json);
}

// Sends the latest progress reported to the dock, if any came since the last send; the dock needs
// no more than a few a second, and each is a message on the session bus. Main thread.
gboolean send_launcher_progress(gpointer data) {
  auto& backend = *static_cast<Backend*>(data);
  auto& shared = backend.launcher_progress;
  double fraction = 0;
  {
    const std::lock_guard lock(shared.mutex);
    if (!shared.pending) {
      // Cleared under the same lock that found nothing pending: a report arriving now either was
      // seen here or finds `sending` false and starts a new round, so none is stranded.
      shared.sending = false;
      return G_SOURCE_REMOVE;
    }
    shared.pending = false;
    fraction = shared.latest;
  }
  // The lock is released by now, so reporting threads do not wait for the bus. A value that
  // arrives after the last download ended is dropped, or it would bring the hidden bar back.
  if (backend.downloads_running > 0) update_launcher(backend, fraction, true);
  return G_SOURCE_CONTINUE;
}

}  // namespace

bridge::Reply watch_download(Backend& backend, bridge::Reply reply) {
  ++backend.downloads_running;
  update_launcher(backend, 0.0, true);
  auto inner = std::make_shared<bridge::Reply>(std::move(reply));
  return bridge::Reply([&backend, inner](bool ok, std::string json) {
    // The answer goes first: the dock and the notification come after what the page waits for.
    if (ok) {
      inner->resolve_json(json);
    } else {
      // The error came as a JSON string, and goes on as the same text.
      const auto error = nlohmann::json::parse(json, nullptr, false);
      // The text "disk full" arrives with its JSON quotes and leaves without them; anything that
      // does not parse to a string is passed on raw.
      inner->reject(error.is_string() ? error.get<std::string>() : json);
    }
    run_on_main_thread([&backend, ok, json = std::move(json)] { download_ended(backend, ok, json); });
  });
}

void note_download_progress(Backend& backend, const std::string& payload) {
  const auto progress = nlohmann::json::parse(payload, nullptr, false);
  if (!progress.is_object() || !progress["current"].is_number() || !progress["total"].is_number()) return;
  const double total = progress["total"].get<double>();
  // 3 of 12 gives 0.25; a total of 0 gives 0 instead of a division by zero.
  const double fraction = total > 0 ? progress["current"].get<double>() / total : 0.0;
  auto& shared = backend.launcher_progress;
  {
    const std::lock_guard lock(shared.mutex);
    shared.latest = fraction;
    shared.pending = true;
    if (std::exchange(shared.sending, true)) return;  // it goes when the running gap ends
  }
  run_on_main_thread([&backend] {
    // The first report goes out without waiting for a gap. With reports at 0, 30 and 60 ms, the
    // first is sent at once, the third at about 100 ms, the second never, and the round at about
    // 200 ms finds nothing and stops the timer.
    if (send_launcher_progress(&backend) == G_SOURCE_CONTINUE)
      g_timeout_add(kLauncherGapMs, &send_launcher_progress, &backend);
  });
}

bool may_quit(Backend& backend, GtkWindow* parent) {
  if (backend.downloads_running == 0) return true;
  const std::string language = user_language();
  const std::string question = config::translate(language, "A download is still running");
  const std::string title = config::translate(language, "Quit Quarn?");
  const std::string detail = config::translate(language, "Quitting now stops it; the pages saved so far stay.");
  const std::string quit = config::translate(language, "Quit anyway");
  const std::string cancel = config::translate(language, "Cancel");
  // The question is passed through "%s" so that a percent sign in a translation is not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             question.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), quit.c_str(), kQuitAnyway, cancel.c_str(), GTK_RESPONSE_CANCEL, nullptr);
  // Both Enter and the initial focus land on Cancel, so a stray key press does not stop the
  // download.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL));
  // Runs a nested main loop: downloads can progress and end while the question is open.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Escape or closing the dialog gives another response and so counts as staying.
  return response == kQuitAnyway;
}

void add_download_actions(Backend& backend) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new(kShowFolderAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* path, gpointer) {
                     (void)images::show_folder(g_variant_get_string(path, nullptr));
                   }),
                   nullptr);
  // The application's action map takes its own reference, so the action outlives the local
  // pointer.
  g_action_map_add_action(G_ACTION_MAP(backend.application), G_ACTION(action.get()));
}

}  // namespace quarn::gtk
