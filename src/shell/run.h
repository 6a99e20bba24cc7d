#pragma once

namespace quarn {

// Assembles the application and runs it. Does not return while the application runs;
// start-up failures end the process with status 101.
void run();

}  // namespace quarn
