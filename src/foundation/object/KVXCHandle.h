#pragma once
// An owning pointer to a C library's object, released by that library's own function:
// `using TXmlDoc = TKVXCHandle<xmlDoc, xmlFreeDoc>;` in place of a hand-written cleanup ladder.
// Value type; one thread at a time.

#include <memory>

namespace kvx {

template <auto Free>
struct TKVXCFree {
  template <class T>
  void operator()(T* p) const noexcept {
    if (p) Free(p);
  }
};

template <class T, auto Free>
using TKVXCHandle = std::unique_ptr<T, TKVXCFree<Free>>;

}  // namespace kvx
