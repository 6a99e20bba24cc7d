/*
 * Answers the backend's own page commands: events, application identity, window and monitor
 * queries, and opening links. A static map ties each name to a function that takes an Invocation
 * and gives JSON or an error text. backend_command_rows wraps each of them as a table row that
 * finds the calling window, runs the function and turns its JSON into text. command_table then
 * joins those rows, and the path commands, to the program's. The functions keep no state of their
 * own: what they need comes from the Backend, the caller's window or GTK at the time of the call.
 */
#include "gtk/backend_commands.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string_view>

#include "bridge/arguments.h"
#include "bridge/path_commands.h"
#include "gtk/browser_handoff.h"

namespace quarn::gtk {

namespace {

using nlohmann::json;

// Holds references only, for the length of one call. A command must not keep it for work that goes
// on after it returns.
struct Invocation {
  Backend& backend;
  WebWindow& caller;
  const json& args;
};

// A command gives its JSON answer or an error text.
using BackendCommand = std::function<Result<json>(Invocation&)>;

// Tests byte by byte with the ASCII check, which ignores the locale, so the bytes of a non-ASCII
// letter are refused. "page:loaded-2" passes; "page loaded" fails at the space, and an empty name
// fails at once.
bool is_valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

// The event commands all start here, so a missing or badly formed name ends the call before
// anything is delivered or answered.
Result<std::string> event_arg(const json& args) {
  auto name = bridge::string_arg(args, "event");
  if (!name) return name.take_error();
  if (!is_valid_event_name(*name))
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return name;
}

// The window a window query is about: the one named by "label", else the caller's.
Result<WebWindow*> target_window(Invocation& call) {
  // A missing label, or one that is not a string, falls back to the caller without an error. A
  // string that names no open window is an error instead, so a mistyped label never yields the
  // caller's values.
  std::string label = call.caller.label;
  if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string())
    label = call.args["label"].get<std::string>();
  WebWindow* window = call.backend.find_window(label);
  if (window == nullptr) return fail("window not found");
  return window;
}

// Turns a plain function of a window into a command. The window is resolved first, so the query
// gets an existing one and needs no null check; it has no way to report an error of its own.
BackendCommand window_query(std::function<json(WebWindow&)> query) {
  return [query = std::move(query)](Invocation& call) -> Result<json> {
    auto window = target_window(call);
    if (!window) return window.take_error();
    return query(**window);
  };
}

GtkWidget* widget(WebWindow& window) { return GTK_WIDGET(window.window); }
int scale(WebWindow& window) { return gtk_widget_get_scale_factor(widget(window)); }
// A widget has no GDK window until it is realized. The empty flags given then make the fullscreen,
// maximized, minimized and always-on-top queries answer false.
GdkWindowState window_state(WebWindow& window) {
  GdkWindow* surface = gtk_widget_get_window(widget(window));
  return surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
}

// GTK measures in logical pixels and the page is told device pixels, hence the scale factor: a
// window of 800 by 600 at scale 2 is reported as 1600 by 1200.
json physical_size(WebWindow& window, bool outer) {
  int width = 0;
  int height = 0;
  GdkWindow* surface = gtk_widget_get_window(widget(window));
  // The frame can be measured only through a GDK window. Before there is one, the outer size is
  // the same as the inner.
  if (outer && surface != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    width = frame.width, height = frame.height;
  } else {
    gtk_window_get_size(window.window, &width, &height);
  }
  return {{"width", width * scale(window)}, {"height", height * scale(window)}};
}

// Without a GDK window both coordinates stay 0. Otherwise they are scaled as in physical_size, so
// x = 100 at scale 2 becomes 200.
json physical_position(WebWindow& window, bool outer) {
  int x = 0;
  int y = 0;
  GdkWindow* surface = gtk_widget_get_window(widget(window));
  if (surface != nullptr) {
    if (outer) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(surface, &frame);
      x = frame.x, y = frame.y;
    } else {
      gdk_window_get_origin(surface, &x, &y);
    }
  }
  return {{"x", x * scale(window)}, {"y", y * scale(window)}};
}

json monitor_json(GdkMonitor* monitor) {
  // GDK may have no monitor to give, for instance when no primary one is configured; the page then
  // gets null rather than an error.
  if (monitor == nullptr) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // Each monitor is scaled by its own factor, not the window's: a geometry of 1920 by 1080 with
  // factor 2 is reported as 3840 by 2160.
  const int factor = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model != nullptr ? json(model) : json(nullptr)},
          {"size", {{"width", area.width * factor}, {"height", area.height * factor}}},
          {"position", {{"x", area.x * factor}, {"y", area.y * factor}}},
          {"scaleFactor", factor}};
}

// Built on the first call and kept for the life of the process. The keys are views into string
// literals, which live as long; a key made from a temporary string would dangle.
const std::map<std::string_view, BackendCommand>& backend_commands() {
  static const std::map<std::string_view, BackendCommand> commands = {
      // Events: handlers live in the page; these calls register and check them.
      {"plugin:event|listen",
       [](Invocation& call) -> Result<json> {
         auto event = event_arg(call.args);
         if (!event) return event.take_error();
         // The contains test has to come first, because operator[] on a const json object is
         // undefined for a missing key. Negative and fractional numbers are refused as well.
         if (!call.args.contains("handler") || !call.args["handler"].is_number_unsigned())
           return fail("missing required key handler");
         // Nothing is stored here: the page's own handler number goes back to it as the answer.
         return call.args["handler"];
       }},
      {"plugin:event|unlisten",
       [](Invocation& call) -> Result<json> {
         // Since listen keeps no record, there is nothing to remove; only the name is checked.
         auto event = event_arg(call.args);
         if (!event) return event.take_error();
         return nullptr;
       }},
      {"plugin:event|emit",
       [](Invocation& call) -> Result<json> {
         auto event = event_arg(call.args);
         if (!event) return event.take_error();
         // A call without a payload delivers the JSON text null, so listeners still get a valid
         // value.
         deliver_event(call.backend, *event, call.args.value("payload", json(nullptr)).dump());
         return nullptr;
       }},
      {"plugin:event|emit_to",
       [](Invocation& call) -> Result<json> {
         auto event = event_arg(call.args);
         if (!event) return event.take_error();
         // The target may be a bare label, such as "main", or an object holding one, such as
         // {"label":"main"}. Other shapes are refused.
         const json target = call.args.value("target", json(nullptr));
         std::string label;
         if (target.is_string()) label = target.get<std::string>();
         else if (target.is_object() && target.contains("label") && target["label"].is_string())
           label = target["label"].get<std::string>();
         else return fail("missing required key target");
         // A label with no open window is not an error: the event is dropped and the call still
         // succeeds.
         if (WebWindow* window = call.backend.find_window(label))
           deliver_event_to_window(call.backend, *window, *event, call.args.value("payload", json(nullptr)).dump());
         return nullptr;
       }},
      // The application's identity.
      {"plugin:app|version", [](Invocation& call) -> Result<json> { return call.backend.context.version.to_string(); }},
      {"plugin:app|name",
       [](Invocation& call) -> Result<json> { return call.backend.context.config.identity.product_name; }},
      {"plugin:app|identifier",
       [](Invocation& call) -> Result<json> { return call.backend.context.config.identity.identifier; }},
      {"plugin:app|shell_version",
       [](Invocation&) -> Result<json> {
         // These functions report the library loaded at run time, which can be newer than the
         // headers the program was built with.
         return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
                std::to_string(webkit_get_micro_version());
       }},
      // Read-only window and web-view queries.
      {"plugin:window|get_all_windows",
       [](Invocation& call) -> Result<json> {
         json labels = json::array();
         // The map is ordered by label, so the list comes out sorted, not in the order the windows
         // were opened.
         for (const auto& [label, window] : call.backend.windows) labels.push_back(label);
         return labels;
       }},
      {"plugin:window|title", window_query([](WebWindow& w) -> json { return gtk_window_get_title(w.window); })},
      {"plugin:window|inner_size", window_query([](WebWindow& w) { return physical_size(w, false); })},
      {"plugin:window|outer_size", window_query([](WebWindow& w) { return physical_size(w, true); })},
      {"plugin:window|inner_position", window_query([](WebWindow& w) { return physical_position(w, false); })},
      {"plugin:window|outer_position", window_query([](WebWindow& w) { return physical_position(w, true); })},
      {"plugin:window|scale_factor", window_query([](WebWindow& w) -> json { return scale(w); })},
      {"plugin:window|is_fullscreen",
       window_query([](WebWindow& w) -> json { return (window_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; })},
      {"plugin:window|is_maximized",
       window_query([](WebWindow& w) -> json { return (window_state(w) & GDK_WINDOW_STATE_MAXIMIZED) != 0; })},
      {"plugin:window|is_minimized",
       window_query([](WebWindow& w) -> json { return (window_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; })},
      {"plugin:window|is_focused",
       window_query([](WebWindow& w) -> json { return static_cast<bool>(gtk_window_is_active(w.window)); })},
      {"plugin:window|is_decorated",
       window_query([](WebWindow& w) -> json { return static_cast<bool>(gtk_window_get_decorated(w.window)); })},
      {"plugin:window|is_resizable",
       window_query([](WebWindow& w) -> json { return static_cast<bool>(gtk_window_get_resizable(w.window)); })},
      {"plugin:window|is_visible",
       window_query([](WebWindow& w) -> json { return static_cast<bool>(gtk_widget_get_visible(widget(w))); })},
      {"plugin:window|is_enabled",
       window_query([](WebWindow& w) -> json { return static_cast<bool>(gtk_widget_get_sensitive(widget(w))); })},
      {"plugin:window|is_closable",
       window_query([](WebWindow& w) -> json { return static_cast<bool>(gtk_window_get_deletable(w.window)); })},
      {"plugin:window|is_maximizable", window_query([](WebWindow& w) -> json {
         // Both must hold: GTK's live resizable flag, which can change while the window is open,
         // and the window's configured setting.
         return gtk_window_get_resizable(w.window) != FALSE && w.state->config->maximizable;
       })},
      {"plugin:window|is_minimizable",
       window_query([](WebWindow& w) -> json { return w.state->config->minimizable; })},
      {"plugin:window|is_always_on_top", window_query([](WebWindow& w) -> json {
         return (window_state(w) & GDK_WINDOW_STATE_ABOVE) != 0;
       })},
      {"plugin:window|theme", window_query([](WebWindow&) -> json {
         // g_object_get writes a whole gboolean, which is an int, through this pointer; a C++ bool
         // would be too small to receive it.
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         return dark ? "dark" : "light";
       })},
      {"plugin:window|current_monitor", window_query([](WebWindow& w) -> json {
         // The monitor is looked up through the GDK window, so a window not realized yet answers
         // null.
         GdkWindow* surface = gtk_widget_get_window(widget(w));
         return surface != nullptr ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface))
                                   : json(nullptr);
       })},
      {"plugin:window|primary_monitor",
       [](Invocation&) -> Result<json> {
         return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
       }},
      {"plugin:window|available_monitors",
       [](Invocation&) -> Result<json> {
         GdkDisplay* display = gdk_display_get_default();
         json monitors = json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
           monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
         return monitors;
       }},
      {"plugin:window|cursor_position",
       [](Invocation&) -> Result<json> {
         GdkDisplay* display = gdk_display_get_default();
         GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
         int x = 0;
         int y = 0;
         gdk_device_get_position(pointer, nullptr, &x, &y);
         return json{{"x", x}, {"y", y}};
       }},
      {"plugin:webview|get_all_webviews",
       [](Invocation& call) -> Result<json> {
         json views = json::array();
         // A window holds exactly one web view, so its label serves for both fields.
         for (const auto& [label, window] : call.backend.windows)
           views.push_back({{"label", label}, {"windowLabel", label}});
         return views;
       }},
      {"plugin:webview|webview_position", [](Invocation&) -> Result<json> { return json{{"x", 0}, {"y", 0}}; }},
      {"plugin:webview|webview_size", window_query([](WebWindow& w) -> json {
         // The allocation is in logical pixels as well, and is scaled so that it compares with
         // inner_size.
         const int factor = scale(w);
         return {{"width", gtk_widget_get_allocated_width(GTK_WIDGET(w.web_view)) * factor},
                 {"height", gtk_widget_get_allocated_height(GTK_WIDGET(w.web_view)) * factor}};
       })},
      // The opener: the desktop's default handler, for the schemes a page may open.
      {"plugin:opener|open_url",
       [](Invocation& call) -> Result<json> {
         auto url = bridge::string_arg(call.args, "url");
         if (!url) return url.take_error();
         // open_with_desktop decides which addresses may be opened; its refusal, or the desktop's
         // own failure, reaches the page as the error text.
         if (auto opened = open_with_desktop(*url); !opened) return opened.take_error();
         return nullptr;
       }},
  };
  return commands;
}

}  // namespace

// The rows hold the backend by reference, so it must outlive any table built from them. The path
// commands come as finished rows; those added here are for the service's pages and run on the main
// thread, as they touch GTK and the window map.
std::vector<bridge::Command> backend_command_rows(Backend& backend) {
  std::vector<bridge::Command> rows = bridge::path_commands();
  for (const auto& [name, run] : backend_commands()) {
    rows.push_back({std::string(name), access::Callers::ServicePages, bridge::RunsOn::MainThread,
                    [&backend, run = run](const bridge::CommandCall& call) -> bridge::Answer {
                      // The window is looked up by label at each call, not captured, because it
                      // may have closed between the page's call and this point.
                      WebWindow* caller = backend.find_window(call.webview_label);
                      if (caller == nullptr) return fail("window not found");
                      // The braces matter: args is a reference member, and if json_args returns a
                      // temporary, brace initialization keeps it alive as long as the invocation.
                      Invocation invocation{backend, *caller, bridge::json_args(call.args)};
                      auto answer = run(invocation);
                      if (!answer) return answer.take_error();
                      return answer->dump();
                    }});
  }
  return rows;
}

// Takes the program's rows by value so they can be moved into the table, with the backend's added
// after them.
bridge::CommandTable command_table(Backend& backend, std::vector<bridge::Command> program_rows) {
  for (auto& row : backend_command_rows(backend)) program_rows.push_back(std::move(row));
  return bridge::CommandTable(std::move(program_rows));
}

}  // namespace quarn::gtk
