#include "gtk/argument_reader.h"

#include <deque>
#include <mutex>
#include <utility>

#include "gtk/main_thread.h"
#include "platform/runtime.h"

namespace quarn::gtk {

namespace {

// Read at once on the main thread up to this size: a fraction of a millisecond.
constexpr std::size_t kReadInPlaceUpTo = std::size_t{64} << 10;

}  // namespace

// One worker at a time drains the queue, so that arguments are read one call after another
// and at most one large call's values are held in memory at once.
struct ArgumentReader::Queue {
  struct Job {
    bridge::RelayCall call;
    std::function<void(Result<bridge::Payload>)> done;
  };
  std::mutex mutex;
  std::deque<Job> jobs;
  bool draining = false;
};

ArgumentReader::ArgumentReader() : m_queue(std::make_shared<Queue>()), m_in_flight(std::make_shared<std::size_t>(0)) {}

void ArgumentReader::read(bridge::RelayCall call, Then then) {
  if (*m_in_flight == 0 && call.arguments_text.size() <= kReadInPlaceUpTo) {
    then(bridge::read_call_arguments(call));
    return;
  }
  ++*m_in_flight;
  auto done = [in_flight = m_in_flight, then = std::move(then)](Result<bridge::Payload> arguments) mutable {
    auto held = std::make_shared<Result<bridge::Payload>>(std::move(arguments));
    run_on_main_thread([in_flight, then = std::move(then), held] {
      --*in_flight;
      then(std::move(*held));
    });
  };
  bool start_worker = false;
  {
    const std::lock_guard lock(m_queue->mutex);
    m_queue->jobs.push_back({std::move(call), std::move(done)});
    start_worker = !std::exchange(m_queue->draining, true);
  }
  if (!start_worker) return;
  platform::spawn([queue = m_queue] {
    for (;;) {
      Queue::Job job;
      {
        const std::lock_guard lock(queue->mutex);
        if (queue->jobs.empty()) {
          queue->draining = false;
          return;
        }
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
      }
      job.done(bridge::read_call_arguments(job.call));
    }
  });
}

}  // namespace quarn::gtk
