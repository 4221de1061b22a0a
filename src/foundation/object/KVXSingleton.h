#pragma once
// A process-wide instance of T, made on first use and kept alive by the reference the holder
// keeps until ReleaseInstance. Any thread.

#include <mutex>

#include "foundation/object/KVXInterface.h"

namespace kvx {

template <class T>
class TKVXSingleton {
 public:
  static TKVXPtr<T> GetInstance() {
    std::lock_guard lock(Lock());
    TKVXPtr<T>& slot = Slot();
    if (!slot) slot = MakeKVX<T>();
    return slot;
  }
  // The next GetInstance makes a new one; holders of the old one keep it.
  static void ReleaseInstance() {
    TKVXPtr<T> released;
    std::lock_guard lock(Lock());
    released.Swap(Slot());
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static TKVXPtr<T>& Slot() {
    static TKVXPtr<T> slot;
    return slot;
  }
};

}  // namespace kvx
