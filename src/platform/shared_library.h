#pragma once
// Libraries the program needs only for some of its work (HTTP and TLS, the SHA-256 digest, ZIP
// archives) are opened when that work first comes, not at start: linking them made the dynamic
// loader resolve some 10,000 more symbols, in fifteen more libraries, before the program's first
// line ran. Each is opened once for the process and never closed.
#include <initializer_list>
#include <utility>

#include "common/result.h"

namespace quarn::platform {

// The library's handle, opened the first time it is asked for (from any thread), or the loader's
// error text, which every later call answers too.
Result<void*> shared_library(const char* soname);

// Fills each of `slots` with the address of the symbol named beside it in the library `soname`.
// Fails, leaving them unusable, when the library cannot be opened or lacks one of them.
Status find_symbols(const char* soname, std::initializer_list<std::pair<void**, const char*>> slots);

// One entry of find_symbols: the function pointer to fill, and its symbol's name.
template <typename Function>
std::pair<void**, const char*> symbol_slot(Function*& function, const char* name) {
  return {reinterpret_cast<void**>(&function), name};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

}  // namespace quarn::platform
