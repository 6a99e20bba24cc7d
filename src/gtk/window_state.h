#pragma once
// All that the program keeps about one window beside GTK's own: what the window shows in place of
// the page it was going to (the offline page, the crash page), the user's acts and the navigations
// that decide what goes to the browser, and the page it has committed. Owned by the window's entry in the
// backend and touched on the main thread only; the signal handlers that are given it are
// disconnected before it goes.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/app_config.h"
#include "gtk/act_ledger.h"
#include "gtk/owned.h"

namespace quarn::gtk {

struct Backend;

// What the offline page is doing in the window, if it is there at all.
enum class OfflineShows {
  Nothing,             // the window shows some other page
  InPlaceOfService,    // the service page `target` could not be loaded for a network reason
  ByChoice,            // the user opened the library while the service answers
};

// The offline fallback of the main window: what it stands in for, and the checks of the service.
struct OfflineWatch {
  std::string start_url;  // where a retry goes when no load has failed
  std::string target;     // the service page the window was going to
  OfflineShows shows = OfflineShows::Nothing;
  // A check of its own found the service answering again (true), or, after that, gone again (false).
  std::function<void(bool answers)> reachable;
  bool told_reachable = false;
  guint timer = 0;
  gulong network_handler = 0;
  GObjectPtr<GCancellable> probe;  // the check under way, if any
  std::vector<std::function<void(Status)>> waiting;

  OfflineWatch(std::string start, std::function<void(bool)> on_reachable)
      : start_url(std::move(start)), reachable(std::move(on_reachable)) {}
  OfflineWatch(const OfflineWatch&) = delete;
  OfflineWatch& operator=(const OfflineWatch&) = delete;
  // Stops the checks, and answers whoever still waits for one: kServiceUnreachable.
  ~OfflineWatch();
};

// The crash recovery: when the web view's helper process ended, and the page to go back to.
struct CrashRecovery {
  std::string start_url;
  std::deque<gint64> ends;  // the last ten minutes'
  std::string page;         // the page to go back to from the crash page
  bool ending_unresponsive = false;  // the program is ending the process for not answering
  bool crash_page_asked = false;  // from loading the crash page until a page commits
};

// The modal dialogs of the page last committed: when they opened, and whether it may open more.
struct DialogPace {
  std::deque<gint64> opened;  // the last kDialogWindow's
  bool stopped = false;       // until a page is loaded anew
};

// The heartbeat that tells a web process that stopped answering.
struct ResponsivenessWatch {
  guint tick = 0;
  gint64 last_tick = 0;
  gint64 asked = 0;         // when the unanswered heartbeat went out; 0 with none out
  gint64 unresponsive = 0;  // since when the engine reports the process unresponsive; 0 while it answers
  // A page's dialog (alert, print) holds its process until the user answers: no heartbeat is owed
  // until one has come back after it.
  bool dialog = false;
  // A process still starting (slow on a loaded machine) is not hung: silence counts once it answered
  // or committed a page.
  bool answered = false;
  // When the silence was first seen (0 while it answers), and the processor time the web
  // processes had used by then: a page that spins uses it up, one starved by a busy machine does not.
  gint64 silence_seen = 0;
  std::optional<double> processor_at_silence;

  ResponsivenessWatch() = default;
  ResponsivenessWatch(const ResponsivenessWatch&) = delete;
  ResponsivenessWatch& operator=(const ResponsivenessWatch&) = delete;
  ~ResponsivenessWatch() {
    if (tick != 0) g_source_remove(tick);
  }
};

// What the window remembers of its navigations: for what it hands to the browser, and for a page
// it loads again.
struct NavigationMemory {
  std::string shown;                         // the last page committed that the window may show
  std::map<std::string, gint64> sends_body;  // addresses of recent navigations that are not a GET
  std::string redirected_to;                 // the last redirect elsewhere, and when it was asked for
  gint64 redirected_at = 0;
  std::string loaded_again;                  // the last page loaded again as the engine dropped it, and when
  gint64 loaded_again_at = 0;
};

// The window's size when last neither maximized nor full screen, and whether it is maximized: what
// the next start opens it at.
struct KeptSize {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// The window's icon until it is put in place (see window_icon).
struct PendingIcon {
  guint wait = 0;          // the latest it is given
  bool committed = false;  // a page has committed since the window was made
};

struct WindowState {
  WindowState(Backend& owner, std::string window_label) : backend(owner), label(std::move(window_label)) {}
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;
  // Disconnects every handler given this state, from the window, its web view and its actions.
  ~WindowState();

  Backend& backend;
  std::string label;
  const config::WindowConfig* config = nullptr;  // the window's entry in the configuration, for good
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  // The context menu's "Downloaded manga", one action for every menu of the window.
  GObjectPtr<GSimpleAction> library_action;

  // The address of the page last committed ("" before the first): while another page loads,
  // webkit_web_view_get_uri already answers that one's.
  std::string committed_page;
  bool shows_program_page = false;  // by the page last committed
  std::optional<OfflineWatch> offline;  // the main window's only
  CrashRecovery crash;
  DialogPace dialogs;
  ResponsivenessWatch responsiveness;
  ActLedger user_acts;  // what the browser may be handed
  NavigationMemory navigations;
  KeptSize size;
  PendingIcon icon;
};

}  // namespace quarn::gtk
