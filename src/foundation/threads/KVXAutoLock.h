#pragma once
// A lock held for the life of a reference.

#include "foundation/threads/KVXLockable.h"

namespace kvx {

class TKVXAutoLock : public TKVXInterfacedObject {
 public:
  // Asserts ALock is set ("l"), then locks it.
  explicit TKVXAutoLock(TKVXPtr<IKVXLockable> ALock);
  ~TKVXAutoLock() override;

 private:
  TKVXPtr<IKVXLockable> FLock;
};

// ALock stays locked until the returned reference is released; with a TKVXLockable, release it on
// the thread that called AutoLock.
[[nodiscard]] TKVXPtr<IKVXInterface> AutoLock(const TKVXPtr<IKVXLockable>& ALock);

}  // namespace kvx
