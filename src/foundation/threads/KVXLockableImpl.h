#pragma once
// The plain lock object and its two-phase variant.

#include <mutex>

#include "foundation/object/KVXFinalizable.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

class TKVXLockable : public TKVXInterfacedObject, public virtual IKVXLockable {
 public:
  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }

 private:
  std::recursive_mutex FLock;
};

// Finalize exactly once before the last release; any other count is reported when it goes.
class TKVXFinalizableLockable : public TKVXLockable,
                                public virtual IKVXFinalizable,
                                public virtual IKVXIsFinalized {
 public:
  int32_t _Release() noexcept override;
  void Finalize() override { ++FFinalizeCalledCount; }
  bool IsFinalized() override { return FFinalizeCalledCount > 0; }

 protected:
  int32_t FFinalizeCalledCount = 0;
  bool FFinalizableDisabled = false;
};

}  // namespace kvx
