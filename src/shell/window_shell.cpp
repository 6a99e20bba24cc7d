#include "shell/window_shell.h"

namespace quarn {

Builder& Builder::plugin(Component component) {
  m_components.push_back(component);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  m_setup = hook;
  return *this;
}

Builder& Builder::invoke_handler(bridge::CommandHandler handler) {
  m_handler = handler;
  return *this;
}

Builder& Builder::arguments(std::vector<std::string> arguments) {
  m_arguments = std::move(arguments);
  return *this;
}

}  // namespace quarn
