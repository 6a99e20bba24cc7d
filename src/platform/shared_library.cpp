/*
 * Opens libraries by name with dlopen, keeps each outcome in a map shared by the whole process,
 * and fills callers' function pointers from the opened handle. Symbol lookups go through the same
 * map, so repeated ones for a library share its handle.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace quarn::platform {

Result<void*> shared_library(const char* soname) {
  static std::mutex mutex;
  static std::map<std::string, Result<void*>> opened;
  const std::lock_guard lock(mutex);
  auto found = opened.find(soname);
  if (found == opened.end()) {
    // Its own symbols stay its own: nothing the program links resolves to them by accident.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    const char* error = handle == nullptr ? ::dlerror() : nullptr;
    // A failure is stored just as a handle is, so dlopen is not tried again for that name.
    found = opened
                .emplace(soname, handle != nullptr ? Result<void*>(handle)
                                                   : fail(error != nullptr ? error : std::string(soname) +
                                                                                         ": cannot be opened"))
                .first;
  }
  return found->second;
}

Status find_symbols(const char* soname, std::initializer_list<std::pair<void**, const char*>> slots) {
  auto library = shared_library(soname);
  if (!library) return library.take_error();
  for (const auto& [slot, name] : slots) {
    *slot = ::dlsym(*library, name);
    // Ends at the first missing name; the slots after it are not written.
    if (*slot == nullptr) return fail(std::string(soname) + " has no " + name);
  }
  return {};
}

}  // namespace quarn::platform
