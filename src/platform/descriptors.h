#pragma once
// Open file descriptors: the process's limit, and the share image connections may take of it.
#include <cstddef>

#include "common/result.h"

namespace quarn::platform {

// Raises the soft limit on open descriptors to the hard limit, as browsers do: the usual soft limit
// of 1024 is spent by a few hundred concurrent downloads.
void raise_descriptor_limit();

// A place for one image connection (its socket, the transport's own wake-up pair and the file it
// writes), taken while fewer than the descriptors left after a reserve for the rest of the program
// (the event loop, the web view's sockets, cache files) are in use by connections. Released when it
// goes.
class ConnectionSlot {
 public:
  // Fails with a text of its own when every place is taken.
  static Result<ConnectionSlot> take();
  ConnectionSlot(ConnectionSlot&& other) noexcept;
  ConnectionSlot& operator=(ConnectionSlot&& other) = delete;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot();

 private:
  ConnectionSlot() = default;
  bool m_held = true;
};

// How many connections may be open at once under the current limit.
std::size_t connection_slots();

}  // namespace quarn::platform
