/*
 * Checks, as a two-phase object dies, that Finalize ran as often as expected: the plain object
 * checks in its last _Release, the weak one in BeforeDestruction, where never finalized also
 * passes.
 */
#include "foundation/object/KVXFinalizableInterfacedObject.h"

#include <typeinfo>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

void CheckFinalizeCalledCount(int32_t ACount, bool AZeroAllowed, const char* AClassName) {
  // Passes a count of one, or zero when AZeroAllowed; any other count, such as 2 after a double
  // Finalize, is logged only when a utilities log is set.
  if (ACount == 1 || (ACount == 0 && AZeroAllowed)) return;
  if (auto log = GlobalUtilsLog())
    UtilsLogDebug(nullptr, "FFinalizeCalledCount = %d on %s.Destroy", ACount, AClassName);
}

int32_t TFinalizableInterfacedObject::_Release() noexcept {
  const int32_t now = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (now == 0) {
    // Checked before deletion starts: in a base destructor the most-derived class is gone.
    if (!FFinalizableDisabled)
      CheckFinalizeCalledCount(FFinalizeCalledCount, false, KVXClassName(typeid(*this)).c_str());
    delete this;
  }
  return now;
}

TFinalizableInterfacedObject::~TFinalizableInterfacedObject() = default;

void TKVXFinalizableWeakInterfacedObject::BeforeDestruction() noexcept {
  if (!FFinalizableDisabled)
    CheckFinalizeCalledCount(FFinalizeCalledCount, true, KVXClassName(typeid(*this)).c_str());
  TKVXWeakInterfacedObject::BeforeDestruction();
}

TKVXFinalizableWeakInterfacedObject::~TKVXFinalizableWeakInterfacedObject() = default;

}  // namespace kvx
