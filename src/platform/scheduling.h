#pragma once
// Real-time scheduling, which this program and the processes it starts never take. The web engine
// raises some of its threads to a real-time policy wherever the system lets it, and its allocator's
// locks wait by spinning with sched_yield, which hands nothing to an ordinary thread: a real-time
// thread waiting for a lock that an ordinary thread held kept that thread off its processor until
// the kernel's real-time budget ran out (about 950 ms), and the window neither drew nor took its
// images meanwhile.
namespace quarn::platform {

// Drops this process's leave to take a real-time policy, for the processes it starts too: its
// real-time priority limit goes to 0, and a process run with the right to change priorities
// (root) gives that right up. Needs nothing it may lack: what it may not drop stays.
void forgo_real_time_scheduling();

}  // namespace quarn::platform
