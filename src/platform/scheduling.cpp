#include "platform/scheduling.h"

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quarn::platform {

#if defined(__linux__)
namespace {

// Clears CAP_SYS_NICE from the effective, permitted and inheritable sets; glibc has no wrapper for
// capget and capset.
void drop_priority_right() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  constexpr unsigned kBit = 1U << (CAP_SYS_NICE % 32);
  auto& word = data[CAP_SYS_NICE / 32];
  if ((word.permitted & kBit) == 0) return;
  word.effective &= ~kBit;
  word.permitted &= ~kBit;
  word.inheritable &= ~kBit;
  (void)::syscall(SYS_capset, &header, data);
}

}  // namespace
#endif

void forgo_real_time_scheduling() {
#if defined(__linux__)
  const rlimit none{0, 0};
  (void)::setrlimit(RLIMIT_RTPRIO, &none);
  // Out of the bounding set first (which needs CAP_SETPCAP), so that a program started later
  // (the engine's sandbox, run as root) does not get it back.
  (void)::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
  drop_priority_right();
#endif
}

}  // namespace quarn::platform
