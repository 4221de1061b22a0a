#pragma once
// A lock with Lock and Unlock, and a 32-bit integer under it. Any thread.

#include <cstdint>
#include <mutex>

namespace kvx {

class TKVXThreadSafe {
 public:
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

 protected:
  std::mutex FLock;
};

class TKVXThreadSafeInteger : public TKVXThreadSafe {
 public:
  // Each gives the value before the change.
  int32_t Increment(int32_t AValue = 1) { return Change(uint32_t(AValue)); }
  int32_t Decrement(int32_t AValue = 1) { return Change(0u - uint32_t(AValue)); }
  int32_t GetValue() {
    std::lock_guard lock(FLock);
    return FValue;
  }
  void SetValue(int32_t AValue) {
    std::lock_guard lock(FLock);
    FValue = AValue;
  }

 private:
  int32_t Change(uint32_t ADelta) {
    std::lock_guard lock(FLock);
    const int32_t before = FValue;
    FValue = int32_t(uint32_t(FValue) + ADelta);  // wraps rather than overflows
    return before;
  }

  int32_t FValue = 0;
};

}  // namespace kvx
