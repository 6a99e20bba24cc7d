/*
 * Gathers the shell's parts through chained calls and starts it with run(). Components add up in
 * call order, while a later setup hook or handler replaces the earlier one.
 */
#include "platform/gtk/shell_app.h"
#include "platform/shell.h"

namespace quarn::platform {

Builder& Builder::plugin(Component component) {
  m_components.push_back(component);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  m_setup = hook;
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  m_handler = handler;
  return *this;
}

Status Builder::run(config::Context context) {
  return gtk::run_shell(std::move(context), m_components, m_setup, m_handler);
}

}  // namespace quarn::platform
