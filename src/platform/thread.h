#pragma once
// A worker thread with a chosen stack size whose result the caller waits for.
#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace quarn::platform {

struct ThreadCreateFailed {
  std::string system_error;  // "Resource temporarily unavailable (os error 11)"
};
struct ThreadCrashed {};

// Runs `job` on a new thread named `name` with `stack_size` bytes of stack, and waits for it.
// An exception escaping the job is reported on standard error by that thread and comes back
// as ThreadCrashed.
template <class T>
using JoinResult = std::variant<T, ThreadCreateFailed, ThreadCrashed>;

bool run_on_thread(const std::string& name, std::size_t stack_size, const std::function<void()>& job,
                   ThreadCreateFailed& create_error);

template <class T>
JoinResult<T> run_on_thread(const std::string& name, std::size_t stack_size, const std::function<T()>& job) {
  std::variant<std::monostate, T, ThreadCrashed> outcome;
  ThreadCreateFailed create_error;
  const bool started = run_on_thread(
      name, stack_size,
      [&] {
        try {
          outcome.template emplace<1>(job());
        } catch (...) {
          outcome.template emplace<2>();
          throw;
        }
      },
      create_error);
  if (!started) return create_error;
  if (outcome.index() == 1) return std::get<1>(std::move(outcome));
  return ThreadCrashed{};
}

}  // namespace quarn::platform
