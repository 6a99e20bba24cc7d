#include "gtk/app_handle.h"

#include "gtk/download_watch.h"
#include "gtk/main_thread.h"
#include "gtk/offline_fallback.h"
#include "gtk/owned.h"
#include "platform/trash.h"

namespace quarn::gtk {

namespace {

// A window addressed by its label; each operation finds it again on the main thread,
// so a window closed meanwhile is simply not there any more.
class WindowByLabel : public Window {
 public:
  WindowByLabel(Backend& backend, std::string label) : m_backend(backend), m_label(std::move(label)) {}

  Status navigate(const std::string& url) override {
    run_on_main_thread([&backend = m_backend, label = m_label, url] {
      if (auto* window = backend.find_window(label)) webkit_web_view_load_uri(window->web_view, url.c_str());
    });
    return {};
  }

  Status set_focus() override {
    run_on_main_thread([&backend = m_backend, label = m_label] {
      auto* window = backend.find_window(label);
      if (window == nullptr) return;
      // Focus only: a hidden or minimised window stays so (gtk_window_present would show it).
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->window));
      if (!gtk_widget_get_visible(GTK_WIDGET(window->window)) || surface == nullptr) return;
      if ((gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0) return;
      gdk_window_focus(surface, gtk_get_current_event_time());
    });
    return {};
  }

  void retry_service(std::function<void(Status)> done) override {
    run_on_main_thread([&backend = m_backend, label = m_label, done = std::move(done)]() mutable {
      auto* window = backend.find_window(label);
      if (window == nullptr) return done(fail(kServiceUnreachable));
      retry_service_now(*window->state, std::move(done));
    });
  }

 private:
  Backend& m_backend;
  std::string m_label;
};

}  // namespace

Result<std::filesystem::path> BackendAppHandle::resolve_directory(BaseDirectory directory) const {
  const char* folder = nullptr;
  switch (directory) {
    case BaseDirectory::AppCache:
      folder = g_get_user_cache_dir();
      if (folder == nullptr || *folder == '\0') break;
      return std::filesystem::path(folder) / m_backend.context.config.identity.identifier;
    case BaseDirectory::AppState:
      folder = g_get_user_state_dir();
      if (folder == nullptr || *folder == '\0') break;
      return std::filesystem::path(folder) / m_backend.context.config.identity.identifier;
    case BaseDirectory::Download:
      folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      if (folder != nullptr && *folder != '\0') return std::filesystem::path(folder);
      // A desktop that names no Downloads folder (a fresh home, a bare window manager) gets the
      // one browsers use; the download creates it when it first saves there.
      folder = g_get_home_dir();
      if (folder == nullptr || *folder == '\0') break;
      return std::filesystem::path(folder) / "Downloads";
  }
  return fail("unknown path");
}

std::shared_ptr<Window> BackendAppHandle::get_window(std::string_view label) const {
  std::lock_guard lock(m_backend.labels_mutex);
  if (m_backend.open_labels.count(std::string(label)) == 0) return nullptr;
  return std::make_shared<WindowByLabel>(m_backend, std::string(label));
}

Status BackendAppHandle::emit(const std::string& event, const std::string& json_payload) const {
  if (event == "download-progress") note_download_progress(m_backend, json_payload);
  m_backend.event_outbox.post(event, json_payload);
  return {};
}

std::string BackendAppHandle::package_version() const { return m_backend.context.version.to_string(); }

Status BackendAppHandle::move_to_trash(const std::filesystem::path& path) const {
  // GIO's trash keeps what is needed to restore the folder to where it was, but has no room for the
  // companion of a name that already takes nearly all of a name's bytes (a long title in CJK).
  if (path.filename().native().size() > platform::kLongestTrashableName)
    return platform::trash_under_short_name(path, std::filesystem::path(g_get_user_data_dir()) / "Trash");
  const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  if (g_file_trash(file.get(), nullptr, &error) != FALSE) return {};
  std::string text = error != nullptr ? error->message : "Could not move the folder to the trash";
  g_clear_error(&error);
  return fail(std::move(text));
}

}  // namespace quarn::gtk
