#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "common/system_error.h"

extern char** environ;

namespace quarn::platform {

namespace {

class SpawnAttributes {
 public:
  SpawnAttributes() : m_status(posix_spawnattr_init(&m_attributes)) {}
  ~SpawnAttributes() {
    if (m_status == 0) posix_spawnattr_destroy(&m_attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // The child starts with no blocked signals and SIGPIPE at its default, whatever this
  // thread or the toolkit changed.
  int prepare() {
    if (m_status != 0) return m_status;
    sigset_t empty;
    sigset_t defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (int status = posix_spawnattr_setsigmask(&m_attributes, &empty); status != 0) return status;
    if (int status = posix_spawnattr_setsigdefault(&m_attributes, &defaults); status != 0) return status;
    return posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  posix_spawnattr_t* get() { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes{};
  int m_status = 0;
};

}  // namespace

Result<ProcessExit> run_program(const std::string& program, const std::string& argument) {
  SpawnAttributes attributes;
  if (int status = attributes.prepare(); status != 0) return fail(system_error_text(status));

  std::string program_arg = program;
  std::string argument_arg = argument;
  char* argv[] = {program_arg.data(), argument_arg.data(), nullptr};
  pid_t child = 0;
  if (int status = posix_spawnp(&child, program.c_str(), nullptr, attributes.get(), argv, environ); status != 0)
    return fail(system_error_text(status));

  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  ProcessExit exit;
  if (WIFSIGNALED(wait_status)) {
    exit.signaled = true;
    exit.signal = WTERMSIG(wait_status);
  } else {
    exit.code = WEXITSTATUS(wait_status);
  }
  return exit;
}

}  // namespace quarn::platform
