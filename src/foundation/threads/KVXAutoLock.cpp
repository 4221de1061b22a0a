#include "foundation/threads/KVXAutoLock.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXAutoLock::TKVXAutoLock(TKVXPtr<IKVXLockable> ALock) : FLock(std::move(ALock)) {
  KVX_ASSERT(FLock, "l");
  FLock->Lock();
}

TKVXAutoLock::~TKVXAutoLock() {
  // The last release of the auto lock runs this: it cannot raise.
  if (FLock) RunWithoutRaising(this, "Unlock", [this] { FLock->Unlock(); });
}

TKVXPtr<IKVXInterface> AutoLock(const TKVXPtr<IKVXLockable>& ALock) {
  return MakeKVX<TKVXAutoLock>(ALock);
}

}  // namespace kvx
