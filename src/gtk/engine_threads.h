#pragma once
// The engine's real-time threads in this process (see platform/scheduling.h for why the program
// takes no real-time priority). Denying the priority through the process's limits does not stop
// the engine from asking the RealtimeKit service for it over the system bus, which grants it on
// most desktops; the engine's own switch does.
namespace quarn::gtk {

// Keeps the engine's threads in this process at ordinary priority; those raised already go back.
// Main thread only, once the engine is set up (a web context exists). An engine build without
// real-time threads is left as it is.
void keep_engine_threads_ordinary();

}  // namespace quarn::gtk
