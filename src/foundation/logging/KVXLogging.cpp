#include "foundation/logging/KVXLogging.h"

#include <mutex>

namespace kvx {
namespace {

std::mutex& GlobalLock() {
  static std::mutex m;
  return m;
}
TKVXPtr<IKVXLogging>& GlobalRef() {
  static TKVXPtr<IKVXLogging> ref;
  return ref;
}

}  // namespace

TKVXPtr<IKVXLogging> GlobalLogging() {
  std::lock_guard lock(GlobalLock());
  return GlobalRef();
}

void SetGlobalLogging(TKVXPtr<IKVXLogging> ALogging) {
  {
    std::lock_guard lock(GlobalLock());
    GlobalRef().Swap(ALogging);
  }
  // the previous one is released outside the lock: its sinks may log while they go
}

void LogFileChangedHook() {}

}  // namespace kvx
