/*
 * Gives the finalizable lock a release of its own: on the last release it checks how often
 * Finalize ran, then deletes the object. Also provides the factory for the plain re-entrant lock.
 */
#include "foundation/threads/KVXLockableImpl.h"

#include <typeinfo>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"

namespace kvx {

int32_t TKVXFinalizableLockable::_Release() noexcept {
  // now is the count after this release. acq_rel makes the writes of other releasing threads
  // visible before the delete.
  const int32_t now = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (now == 0) {
    // The check is skipped when a derived class sets FFinalizableDisabled.
    if (!FFinalizableDisabled)
      CheckFinalizeCalledCount(FFinalizeCalledCount, false, KVXClassName(typeid(*this)).c_str());
    delete this;
  }
  return now;
}

TKVXPtr<IKVXLockable> NewLockable() { return MakeKVX<TKVXLockable>(); }

}  // namespace kvx
