#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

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

// The file that execvp would run for `program`: a name holding a slash as it is, any other looked up
// in the folders of PATH (an empty entry meaning the current folder). Looked up here rather than
// left to posix_spawnp, since where the spawn is carried out as a plain fork (under user-mode
// emulation, for one) a program that cannot be started is not reported by the spawn, only as the
// child's exit code 127, which the program itself may also give.
Result<std::string> find_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/bin:/usr/bin";
  const bool as_it_is = program.find('/') != std::string::npos;
  int error = ENOENT;
  for (;;) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::string candidate =
        as_it_is ? program : (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    // As execvp: a file found but not runnable (a folder, say) is reported over folders that lack it.
    if (::access(candidate.c_str(), X_OK) == 0) {
      struct stat status {};
      if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate;
      error = EACCES;
    } else if (errno == EACCES) {
      error = EACCES;
    }
    if (as_it_is || colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return fail(system_error_text(error));
}

Result<pid_t> spawn_program(const std::string& program, const std::string& argument) {
  SpawnAttributes attributes;
  if (int status = attributes.prepare(); status != 0) return fail(system_error_text(status));

  auto file = find_program(program);
  if (!file) return fail(file.error());
  std::string program_arg = program;
  std::string argument_arg = argument;
  char* argv[] = {program_arg.data(), argument_arg.data(), nullptr};
  pid_t child = 0;
  if (int status = posix_spawn(&child, file->c_str(), nullptr, attributes.get(), argv, environ); status != 0)
    return fail(system_error_text(status));
  return child;
}

Result<ProcessExit> wait_for(pid_t child) {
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

}  // namespace

Result<ProcessExit> run_program(const std::string& program, const std::string& argument) {
  auto child = spawn_program(program, argument);
  if (!child) return child.take_error();
  return wait_for(*child);
}

Status start_program(const std::string& program, const std::string& argument) {
  auto child = spawn_program(program, argument);
  if (!child) return child.take_error();
  try {
    std::thread([child = *child] { (void)wait_for(child); }).detach();
  } catch (const std::system_error&) {
    (void)wait_for(*child);  // no thread to reap it: waited for here rather than left a zombie
  }
  return {};
}

}  // namespace quarn::platform
