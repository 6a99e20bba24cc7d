#pragma once
// The GTK and WebKitGTK backend as it runs: the bridge (one command table: the program's rows and
// the backend's own), the schemes (on the shared web context), the event streams and the windows.
// Owned by the backend's entry point for the life of the process; everything here is touched on
// the main thread only, unless marked otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "common/app.h"
#include "gtk/argument_reader.h"
#include "gtk/caller_pages.h"
#include "gtk/event_outbox.h"
#include "gtk/event_streams.h"
#include "gtk/window_state.h"
#include "shell/window_shell.h"

namespace quarn::gtk {

struct WebWindow {
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK until the window is closed
  WebKitWebView* web_view = nullptr;
  std::unique_ptr<WindowState> state;  // never null
};

struct Backend;

// Delivers an event to every page of every window.
void deliver_event(Backend& backend, const std::string& event, const std::string& json_payload);
// Delivers an event to the pages of one window only.
void deliver_event_to_window(Backend& backend, WebWindow& window, const std::string& event,
                             const std::string& json_payload);

// The implicit destructor reaches nlohmann::json's (in Context), which may allocate while freeing.
struct Backend {  // NOLINT(bugprone-exception-escape)
  Context context;
  SetupHook setup = nullptr;
  // Every command a page may call: the program's rows and the backend's own, built at start-up.
  std::optional<bridge::CommandTable> commands;
  GtkApplication* application = nullptr;
  // The shared web context, with the app's and the asset schemes; set up with the first window.
  WebKitWebContext* web_context = nullptr;
  // The engine's own caches: inside the application's cache folder, yet never served as assets.
  std::filesystem::path engine_cache_folder;
  bool started = false;
  int downloads_running = 0;  // download_manga calls not answered yet; main thread only
  // The latest download progress for the dock, from any thread; sent at most every so often (see
  // download_watch).
  struct LauncherProgress {
    std::mutex mutex;
    double latest = 0;
    bool pending = false;  // reported, not sent yet
    bool sending = false;  // a send is due on the main thread, or its gap runs
  } launcher_progress;

  std::map<std::string, WebWindow> windows;
  AppHandle handle;

  EventStreams event_streams;
  // Events emitted on any thread, on their way to the main thread and into the streams.
  EventOutbox event_outbox{[this](const std::string& event, const std::string& json_payload) {
    deliver_event(*this, event, json_payload);
  }};
  ArgumentReader argument_reader;
  CallerPages caller_pages;  // the bridge's access check, for the frames that called last
  // The program's own deep-link subscriptions. Only links from the desktop reach them (launch
  // arguments, a second instance), never an event a page emits under the same name.
  std::vector<std::function<void(const std::vector<std::string>& links)>> deep_link_subscribers;
  // The links the program was started with, held until the start-up hook asks for them.
  std::optional<std::vector<std::string>> launch_links;

  // Labels of the open windows; read from any thread.
  std::mutex labels_mutex;
  std::set<std::string> open_labels;

  [[nodiscard]] WebWindow* find_window(const std::string& label);
  [[nodiscard]] WebWindow* find_window(const WebKitWebView* web_view);
};

}  // namespace quarn::gtk
