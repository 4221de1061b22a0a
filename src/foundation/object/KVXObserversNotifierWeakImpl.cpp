/*
 * Implements a notifier whose observers are held weakly, so an observer is freed once its other
 * holders let go. Each pass calls Update on every member still alive, in list order, and skips
 * dead ones.
 */
#include "foundation/object/KVXObserversNotifierWeakImpl.h"

namespace kvx {

TKVXObserversNotifierWeak::TKVXObserversNotifierWeak() : FObservers(NewWeakRefList()) {}

void TKVXObserversNotifierWeak::RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  if (AObserver) FObservers->Add(AObserver);
}

void TKVXObserversNotifierWeak::UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  if (AObserver) FObservers->Remove(AObserver);
}

void TKVXObserversNotifierWeak::NotifyObservers(const TKVXPtr<IKVXInterface>& AInterface) {
  // The guard unlocks the list even when an observer's Update throws and ends the pass.
  struct TListLock {
    IKVXWeakRefList& List;
    explicit TListLock(IKVXWeakRefList& l) : List(l) { List.Lock(); }
    ~TListLock() { List.Unlock(); }
  } lock(*FObservers);
  for (const auto& wr : FObservers->Snapshot())
    if (auto observer = wr->GetAs<IKVXObserver>()) observer->Update(AInterface);
}

TKVXPtr<IKVXObserversNotifier> NewObserversNotifierWeak() {
  return MakeKVX<TKVXObserversNotifierWeak>();
}

}  // namespace kvx
