#pragma once
// The application handle: all that the shell and image code see of the running program.
// Implementations are thread-safe; window operations run on the main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quarn {

// AppState: the program's own state kept between runs ($XDG_STATE_HOME/<identifier>).
enum class BaseDirectory { AppCache, AppState, Download };

// What a retry answers while the service stays out of reach.
inline constexpr const char* kServiceUnreachable = "Quarn cannot be reached";

class Window {
 public:
  virtual ~Window() = default;
  virtual Status navigate(const std::string& url) = 0;
  // Asks for the focus without showing, de-iconifying or raising a hidden window.
  virtual Status set_focus() = 0;
  // For a window that shows the offline page in place of a service page: checks whether the
  // service answers now and, if it does, loads that page again. Returns at once; `done` gets the
  // outcome on the main thread once it is known, kServiceUnreachable when the service stays away.
  virtual void retry_service(std::function<void(Status)> done) = 0;
};

class App {
 public:
  virtual ~App() = default;
  // The path service. Fails with "unknown path" when the system has no such folder.
  [[nodiscard]] virtual Result<std::filesystem::path> resolve_directory(BaseDirectory directory) const = 0;
  // The window with this label, or null.
  [[nodiscard]] virtual std::shared_ptr<Window> get_window(std::string_view label) const = 0;
  // Sends a named event with a JSON payload to every listener in every page of every window.
  [[nodiscard]] virtual Status emit(const std::string& event, const std::string& json_payload) const = 0;
  [[nodiscard]] virtual std::string package_version() const = 0;
  // Moves a file or folder to the desktop's trash, from where the user can restore it.
  [[nodiscard]] virtual Status move_to_trash(const std::filesystem::path& path) const = 0;
};

using AppHandle = std::shared_ptr<const App>;

}  // namespace quarn
