#include "foundation/object/KVXWeakRefImpl.h"

#include <thread>

#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// The count operations a weak reference performs on its target.
class TKVXWeakRefAccess {
 public:
  static constexpr int32_t Flag = TInterfacedObjectNoRelease::WeakHeldFlag;
  static constexpr int32_t Mask = TInterfacedObjectNoRelease::CountMask;

  // A new counted reference, unless only the weak reference still holds the target: from then
  // on the target is being cleared and must not come back.
  static bool TryAddRef(TKVXWeakInterfacedObject* ATarget) noexcept {
    int32_t c = ATarget->FRefCount.load(std::memory_order_relaxed);
    for (;;) {
      if (!(c & Flag) || (c & Mask) < 2) return false;
      if (ATarget->FRefCount.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                                   std::memory_order_relaxed))
        return true;
    }
  }

  // Drops the weak reference's own count (and its mark) on the target.
  static void ReleaseHeld(TKVXWeakInterfacedObject* ATarget) noexcept {
    const int32_t old = ATarget->FRefCount.fetch_sub(Flag + 1, std::memory_order_acq_rel);
    if ((old & Mask) == 1) {
      ATarget->BeforeDestruction();
      delete ATarget;
    }
  }
};

namespace {
// FWeakRef while one thread makes the weak reference.
TKVXWeakRef* const kCreating = reinterpret_cast<TKVXWeakRef*>(uintptr_t(1));
}  // namespace

TInterfacedObjectNoRelease::~TInterfacedObjectNoRelease() {
  // The platform raises here; a destructor must not throw, so the fault is reported instead.
  if (RefCount() != 0) UtilsLogError(nullptr, "%s (RefCount = %d)", SInvalidPointer, RefCount());
}

int32_t TKVXWeakInterfacedObject::_Release() noexcept {
  const int32_t old = FRefCount.fetch_sub(1, std::memory_order_acq_rel);
  if (old == (WeakHeldFlag | 2)) {
    // Only the weak reference is left; nobody can take a new reference from it any more, so the
    // object stays whole until the clear releases it.
    ClearWeakRefOfSelf();
    return 1;
  }
  if (old == 1) {
    BeforeDestruction();
    delete this;
    return 0;
  }
  return (old & CountMask) - 1;
}

void TKVXWeakInterfacedObject::ClearWeakRefOfSelf() noexcept {
  TKVXWeakRef* wr = FWeakRef.load(std::memory_order_acquire);
  if (!wr || wr == kCreating) return;  // the mark is set only once FWeakRef is published
  TKVXPtr<TKVXWeakRef> hold(wr);       // the object's own link goes with the object
  hold->Clear();
}

TKVXPtr<IKVXWeakRef> TKVXWeakInterfacedObject::GetWeakRef(bool ACanCreate) {
  TKVXWeakRef* wr = FWeakRef.load(std::memory_order_acquire);
  for (;;) {
    if (wr == kCreating) {
      std::this_thread::yield();
      wr = FWeakRef.load(std::memory_order_acquire);
      continue;
    }
    if (wr) return TKVXPtr<IKVXWeakRef>(wr);
    if (!ACanCreate) return {};
    if (FWeakRef.compare_exchange_weak(wr, kCreating, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
      break;
  }
  TKVXWeakRef* created;
  try {
    created = new TKVXWeakRef(this);  // its construction reference is the object's link
  } catch (...) {
    FWeakRef.store(nullptr, std::memory_order_release);
    throw;
  }
  // The caller holds a reference, so the count is at least 1 here; the mark goes with the count.
  FRefCount.fetch_add(WeakHeldFlag + 1, std::memory_order_acq_rel);
  FWeakRef.store(created, std::memory_order_release);
  return TKVXPtr<IKVXWeakRef>(created);
}

TKVXWeakInterfacedObject::~TKVXWeakInterfacedObject() {
  TKVXWeakRef* wr = FWeakRef.load(std::memory_order_acquire);
  if (!wr || wr == kCreating) return;
  // Normally cleared already; not so when a constructor failed after handing out a weak reference.
  wr->DetachTarget();
  wr->_Release();
}

TKVXWeakRef::TKVXWeakRef(TKVXWeakInterfacedObject* ATarget) : FStrongRef(ATarget) {
  KVX_ASSERT(ATarget, "i");
}

void TKVXWeakRef::DetachTarget() {
  std::lock_guard lock(FStrongRefLock);
  FStrongRef = nullptr;
}

TKVXPtr<IKVXInterface> TKVXWeakRef::Get() {
  std::lock_guard lock(FStrongRefLock);
  if (!FStrongRef || !TKVXWeakRefAccess::TryAddRef(FStrongRef)) return {};
  return TKVXPtr<IKVXInterface>::Adopt(static_cast<IKVXInterface*>(FStrongRef));
}

void TKVXWeakRef::AddClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) {
  KVX_ASSERT(AReceiver, "r");
  {
    std::lock_guard lock(FClearListenersLock);
    if (!FCleared) {
      FClearListeners.push_back(AReceiver);
      return;
    }
  }
  // Added while or after the target went: told at once rather than never.
  AReceiver->WeakRefCleared(TKVXPtr<IKVXWeakRef>(this));
}

void TKVXWeakRef::RemoveClearNotification(
    const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) {
  KVX_ASSERT(AReceiver, "r");
  std::lock_guard lock(FClearListenersLock);
  for (auto it = FClearListeners.begin(); it != FClearListeners.end(); ++it)
    if (Identity(*it) == Identity(AReceiver)) {
      FClearListeners.erase(it);
      return;
    }
}

void TKVXWeakRef::Clear() {
  TKVXWeakInterfacedObject* target;
  {
    std::lock_guard lock(FStrongRefLock);
    target = std::exchange(FStrongRef, nullptr);
  }
  if (!target) return;              // cleared and announced once
  TKVXPtr<TKVXWeakRef> self(this);  // the target's link to us goes with the target
  TKVXWeakRefAccess::ReleaseHeld(target);
  NotifyCleared();
}

void TKVXWeakRef::NotifyCleared() {
  std::vector<TKVXPtr<IKVXWeakRefClearedNotification>> listeners;
  {
    std::lock_guard lock(FClearListenersLock);
    FCleared = true;
    listeners.swap(FClearListeners);
  }
  const TKVXPtr<IKVXWeakRef> self(this);
  for (const auto& listener : listeners) {
    // Runs inside a release, which cannot throw: a failing listener is logged and the others
    // are still told.
    try {
      listener->WeakRefCleared(self);
    } catch (const std::exception& e) {
      GlobalUtilsLog()->LogError(this, e, "WeakRefCleared");
    }
  }
}

TKVXPtr<IKVXWeakRef> TKVXWeakRefFactory::WeakRef(const TKVXPtr<IKVXInterface>& AIntf) {
  auto weakObject = Supports<IKVXWeakInterfacedObject>(AIntf);
  KVX_ASSERT(weakObject, "must be TKVXWeakInterfacedObject");
  auto result = weakObject->GetWeakRef(true);
  KVX_ASSERT(result, "wr");
  return result;
}

TKVXPtr<IKVXInterface> TKVXWeakRefList::Get(int AIndex) {
  TKVXPtr<IKVXWeakRef> wr;
  {
    std::lock_guard lock(FLock);
    if (AIndex < 0 || AIndex >= int(FWeakRefs.size())) RaiseListIndexError(AIndex);
    wr = FWeakRefs[size_t(AIndex)];
  }
  return wr->Get();
}

int TKVXWeakRefList::Count() {
  std::lock_guard lock(FLock);
  return int(FWeakRefs.size());
}

int TKVXWeakRefList::IndexOf(const TKVXPtr<IKVXInterface>& Item) {
  auto weakObject = Supports<IKVXWeakInterfacedObject>(Item);
  if (!weakObject) return -1;
  auto wr = weakObject->GetWeakRef(false);
  if (!wr) return -1;
  std::lock_guard lock(FLock);
  for (size_t i = 0; i < FWeakRefs.size(); ++i)
    if (FWeakRefs[i] == wr) return int(i);
  return -1;
}

void TKVXWeakRefList::Add(const TKVXPtr<IKVXInterface>& AValue) {
  std::lock_guard lock(FLock);
  if (IndexOf(AValue) >= 0) return;
  auto wr = MakeWeakRef(AValue);
  FWeakRefs.push_back(wr);
  wr->AddClearNotification(TKVXPtr<IKVXWeakRefClearedNotification>(this));
}

void TKVXWeakRefList::Remove(const TKVXPtr<IKVXInterface>& AValue) {
  std::lock_guard lock(FLock);
  const int index = IndexOf(AValue);
  if (index < 0) return;
  auto wr = FWeakRefs[size_t(index)];
  wr->RemoveClearNotification(TKVXPtr<IKVXWeakRefClearedNotification>(this));
  FWeakRefs.erase(FWeakRefs.begin() + index);
}

void TKVXWeakRefList::Clear() {
  std::vector<TKVXPtr<IKVXWeakRef>> taken;
  {
    std::lock_guard lock(FLock);
    taken.swap(FWeakRefs);
  }
  const TKVXPtr<IKVXWeakRefClearedNotification> self(this);
  for (const auto& wr : taken) wr->RemoveClearNotification(self);
}

std::vector<TKVXPtr<IKVXWeakRef>> TKVXWeakRefList::Snapshot() {
  std::lock_guard lock(FLock);
  return FWeakRefs;
}

void TKVXWeakRefList::WeakRefCleared(const TKVXPtr<IKVXWeakRef>& AWeakRef) {
  std::lock_guard lock(FLock);
  for (auto it = FWeakRefs.begin(); it != FWeakRefs.end(); ++it)
    if (*it == AWeakRef) {
      FWeakRefs.erase(it);
      return;
    }
}

TKVXPtr<IKVXWeakRefList> NewWeakRefList() { return MakeKVX<TKVXWeakRefList>(); }

}  // namespace kvx
