#include "platform/runtime.h"

#include <thread>

namespace quarn::platform {

void spawn(std::function<void()> task) { std::thread(std::move(task)).detach(); }

}  // namespace quarn::platform
