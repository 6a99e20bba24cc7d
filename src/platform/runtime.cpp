#include "platform/runtime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quarn::platform {

namespace {

// Workers that finish a task wait a little for the next one before they end, which saves
// starting a thread per call. A task is handed to a waiting worker only when one is free
// for it; otherwise it gets a new thread, so nothing ever queues behind another task.
class Workers {
 public:
  void spawn(std::function<void()> task) {
    {
      std::lock_guard lock(m_mutex);
      if (m_idle > m_handed.size()) {
        m_handed.push_back(std::move(task));
        m_wake.notify_one();
        return;
      }
    }
    std::thread([this, first = std::move(task)]() mutable { work(std::move(first)); }).detach();
  }

 private:
  static constexpr std::chrono::seconds kIdleLifetime{10};

  // An exception that leaves a task would end the whole program. None is expected; should one come,
  // the task ends there, and what it held goes with it (an unanswered call's reply rejects the call).
  static void run_guarded(const std::function<void()>& task) noexcept {
    try {
      task();
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing more can be done for that task
    }
  }

  void work(std::function<void()> task) {
    for (;;) {
      run_guarded(task);
      task = nullptr;
      std::unique_lock lock(m_mutex);
      ++m_idle;
      const bool handed = m_wake.wait_for(lock, kIdleLifetime, [this] { return !m_handed.empty(); });
      --m_idle;
      if (!handed) return;
      task = std::move(m_handed.front());
      m_handed.pop_front();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::size_t m_idle = 0;
  std::deque<std::function<void()>> m_handed;
};

}  // namespace

void spawn(std::function<void()> task) {
  // Lives as long as the process: workers may still be running when it ends.
  static auto* workers = new Workers();
  workers->spawn(std::move(task));
}

}  // namespace quarn::platform
