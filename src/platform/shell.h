#pragma once
// The window shell's builder: what start-up assembles and then runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/context.h"
#include "platform/app.h"
#include "platform/bridge.h"

namespace quarn::platform {

enum class Component { Opener, DeepLink };

// The deep-link component's state, as the start-up hook sees it.
class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  // Calls back with every later batch of links from the desktop, as a JSON array of URL strings.
  // Events that pages emit under the name "deep-link://new-url" never reach it.
  virtual void on_open_url(std::function<void(const std::string& payload)> callback) = 0;
  // The links the program was started with, if any.
  virtual Result<std::optional<std::vector<std::string>>> get_current() = 0;
};

struct SetupContext {
  AppHandle app;
  DeepLinks& deep_links;
};

using SetupHook = Status (*)(SetupContext& setup);

class Builder {
 public:
  Builder& plugin(Component component);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  // Runs the application on the calling thread. When the event loop ends the process exits
  // with status 0; an error comes back only when the application cannot be built.
  Status run(config::Context context);

 private:
  std::vector<Component> m_components;
  SetupHook m_setup = nullptr;
  CommandHandler m_handler = nullptr;
};

}  // namespace quarn::platform
