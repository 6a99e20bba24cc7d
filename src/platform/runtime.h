#pragma once
// The asynchronous runtime: every task starts at once on a thread of its own (a fresh one or an
// idle one), with no queue and no cap, so blocking file and network work inside a task never
// holds up another task or the UI.
#include <functional>

namespace quarn::platform {

// Starts the task and lets go of it at once; it is never awaited or cancelled.
void spawn(std::function<void()> task);

}  // namespace quarn::platform
