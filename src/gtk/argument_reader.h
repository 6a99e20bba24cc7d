#pragma once
// Reads the arguments of calls that passed the access check, away from the main thread when they
// are large, and hands the calls on, on the main thread, in the order they came.
#include <cstddef>
#include <functional>
#include <memory>

#include "bridge/call.h"
#include "bridge/relay_message.h"
#include "common/result.h"

namespace quarn::gtk {

class ArgumentReader {
 public:
  using Then = std::function<void(Result<bridge::Payload> arguments)>;

  ArgumentReader();
  // Main thread only. `then` runs on the main thread.
  void read(bridge::RelayCall call, Then then);

 private:
  struct Queue;
  std::shared_ptr<Queue> m_queue;
  // Calls read on the worker and not yet handed on; while there are any, later calls queue behind.
  std::shared_ptr<std::size_t> m_in_flight;
};

}  // namespace quarn::gtk
