/*
 * Stores what start-up hands over and returns the same builder so that calls chain; a repeated
 * call replaces the earlier value.
 */
#include "shell/window_shell.h"

namespace quarn {

Builder& Builder::setup(SetupHook hook) {
  m_setup = hook;
  return *this;
}

Builder& Builder::commands(std::vector<bridge::Command> rows) {
  m_commands = std::move(rows);
  return *this;
}

Builder& Builder::arguments(std::vector<std::string> arguments) {
  m_arguments = std::move(arguments);
  return *this;
}

}  // namespace quarn
