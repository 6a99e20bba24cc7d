/*
 * Limits concurrent image connections by the process's descriptor limit. Each slot counts in one
 * atomic total from take() until its destructor, and the ceiling is worked out anew on each take,
 * so a raised limit applies at once.
 */
#include "platform/descriptors.h"

#include <sys/resource.h>

#include <atomic>
#include <string>
#include <utility>

namespace quarn::platform {

namespace {

// Kept for everything but image connections.
constexpr rlim_t kReserved = 256;
// A connection's socket, the transport's wake-up pair, the file being written.
constexpr rlim_t kPerConnection = 4;

std::atomic<std::size_t> g_taken{0};

}  // namespace

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t connection_slots() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // An unlimited process is counted as having 1048576 descriptors.
  const rlim_t usable = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
  // A limit of 1024 gives (1024 - 256) / 4 = 192 slots; 256 or less gives none, and the test keeps
  // the unsigned subtraction from wrapping.
  return usable > kReserved ? static_cast<std::size_t>((usable - kReserved) / kPerConnection) : 0;
}

Result<ConnectionSlot> ConnectionSlot::take() {
  const std::size_t slots = connection_slots();
  std::size_t taken = g_taken.load();
  // A failed exchange reloads taken, so the limit is checked again before the next try.
  do {
    if (taken >= slots)
      return fail("Too many image downloads at once: no file descriptor is left for another connection (" +
                  std::to_string(slots) + " at most)");
  } while (!g_taken.compare_exchange_weak(taken, taken + 1));
  return ConnectionSlot();
}

// The source gives up its claim, so one slot is never released twice.
ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}

ConnectionSlot::~ConnectionSlot() {
  if (m_held) g_taken.fetch_sub(1);
}

}  // namespace quarn::platform
