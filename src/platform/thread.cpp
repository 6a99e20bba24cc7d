/*
 * Starts a POSIX thread with the asked stack size and joins it before returning, so that what the
 * thread reads can stay on this function's stack.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

#include "common/system_error.h"

namespace quarn::platform {

namespace {

struct ThreadStart {
  std::string name;
  const std::function<void()>* job;
};

void* thread_main(void* data) {
  auto* start = static_cast<ThreadStart*>(data);
  // Linux allows 15 bytes and a terminator here; a longer name would be refused whole.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  // An exception leaving a thread's entry function would end the process.
  try {
    (*start->job)();
  } catch (const std::exception& crash) {
    std::fprintf(stderr, "thread '%s' crashed: %s\n", start->name.c_str(), crash.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' crashed\n", start->name.c_str());
  }
  return nullptr;
}

}  // namespace

bool run_on_thread(const std::string& name, std::size_t stack_size, const std::function<void()>& job,
                   ThreadCreateFailed& create_error) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, stack_size);
  ThreadStart start{name, &job};
  pthread_t thread{};
  if (status == 0) status = pthread_create(&thread, &attributes, &thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    create_error.system_error = system_error_text(status);
    return false;
  }
  pthread_join(thread, nullptr);
  // True also when the job threw.
  return true;
}

}  // namespace quarn::platform
