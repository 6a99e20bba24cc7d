#pragma once
// The one owner of a C library's handle that has exactly one owner (a curl handle, a BIO, a
// directory listing, a decoder): freed by the library's own function when the owner goes.
#include <memory>

namespace quarn {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const {
    (void)Free(handle);
  }
};

template <class T, auto Free>
using UniqueHandle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace quarn
