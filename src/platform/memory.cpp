#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarn::platform {

void give_large_blocks_back() {
#if defined(__GLIBC__)
  // Setting the bound also ends its raising. Should the allocator refuse, nothing worse happens
  // than its usual policy.
  constexpr int kLargeBlockBytes = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}

}  // namespace quarn::platform
