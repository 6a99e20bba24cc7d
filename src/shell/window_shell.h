#pragma once
// What start-up hands to a window shell: the builder that collects the start-up hook and the
// program's commands, and the backend that runs it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "common/app.h"
#include "common/result.h"
#include "shell/context.h"

namespace quarn {

// The deep-link component's state, as the start-up hook sees it.
class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  // Calls back with the links of every later launch that hands the program some, as the desktop
  // gave them: those of one "deep-link://new-url" event.
  virtual void on_open_url(std::function<void(const std::vector<std::string>& links)> callback) = 0;
  // The links the program was started with, if any.
  virtual Result<std::optional<std::vector<std::string>>> get_current() = 0;
};

struct SetupContext {
  AppHandle app;
  DeepLinks& deep_links;
};

using SetupHook = Status (*)(SetupContext& setup);

class Builder;

// A window shell backend's run: builds the application from the builder and the context and runs
// it on the calling thread. When the event loop ends the process exits with status 0; an error
// comes back only when the application cannot be built.
using WindowShell = Status (*)(const Builder& builder, Context context);

class Builder {
 public:
  explicit Builder(WindowShell window_shell) : m_window_shell(window_shell) {}

  Builder& setup(SetupHook hook);
  // The program's command rows; the window shell adds its own and dispatches them as one table.
  Builder& commands(std::vector<bridge::Command> rows);
  // The process's arguments (the program's name first), for the window shell: links to open.
  Builder& arguments(std::vector<std::string> arguments);
  [[nodiscard]] Status run(Context context) const { return m_window_shell(*this, std::move(context)); }

  [[nodiscard]] SetupHook setup_hook() const { return m_setup; }
  [[nodiscard]] const std::vector<bridge::Command>& commands() const { return m_commands; }
  [[nodiscard]] const std::vector<std::string>& arguments() const { return m_arguments; }

 private:
  WindowShell m_window_shell;
  SetupHook m_setup = nullptr;
  std::vector<bridge::Command> m_commands;
  std::vector<std::string> m_arguments;
};

}  // namespace quarn
