#pragma once
// Two-phase objects: Finalize exactly once before the last release; the release rule checks it
// just before the object is deleted. Finalize is called by the owner on one thread; IsFinalized
// may be asked from any (a remote proxy's receiver asks it while its site is torn down).

#include <atomic>

#include "foundation/object/KVXFinalizable.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {

// Writes "FFinalizeCalledCount = %d on %s.Destroy" at debug level when the count is wrong.
void CheckFinalizeCalledCount(int32_t ACount, bool AZeroAllowed, const char* AClassName);

class TFinalizableInterfacedObject : public TKVXInterfacedObject,
                                     public virtual IKVXFinalizable,
                                     public virtual IKVXIsFinalized {
 public:
  int32_t _Release() noexcept override;
  void Finalize() override { ++FFinalizeCalledCount; }
  bool IsFinalized() override { return FFinalizeCalledCount > 0; }

 protected:
  TFinalizableInterfacedObject() = default;
  ~TFinalizableInterfacedObject() override;

  std::atomic<int32_t> FFinalizeCalledCount = 0;
  bool FFinalizableDisabled = false;
};

// Base of controllers, services and most media filters. Never finalized is accepted here.
class TKVXFinalizableWeakInterfacedObject : public TKVXWeakInterfacedObject,
                                            public virtual IKVXFinalizable,
                                            public virtual IKVXIsFinalized {
 public:
  void Finalize() override { ++FFinalizeCalledCount; }
  bool IsFinalized() override { return FFinalizeCalledCount > 0; }

 protected:
  TKVXFinalizableWeakInterfacedObject() = default;
  ~TKVXFinalizableWeakInterfacedObject() override;
  void BeforeDestruction() noexcept override;

  std::atomic<int32_t> FFinalizeCalledCount = 0;
  bool FFinalizableDisabled = false;
};

}  // namespace kvx
