#pragma once
// The engine raises some threads of this process to real-time priority wherever the system lets it
// (run as root, under a real-time priority limit, or through the RealtimeKit service): the threads
// that read its other processes' messages. Its allocator's locks wait by spinning with
// sched_yield, which hands nothing to an ordinary thread: a real-time thread waiting for a lock
// that an ordinary one held kept that one off its processor until the kernel's real-time budget
// ran out, some 950 ms. For all that time no message from the page was read: no image it asked
// for arrived and no frame was drawn (a page turn of the reader took a second, one in ten).
namespace quarn::gtk {

// Keeps the engine's threads in this process at ordinary priority; those raised already go back.
// Main thread only, once the engine is set up (a web context exists). An engine build without
// real-time threads is left as it is.
void keep_engine_threads_ordinary();

}  // namespace quarn::gtk
