/*
 * Fans one Update out to every observer in an interface list, optionally giving each a clone of
 * the observable. Update walks a copy of the list, so observers added or removed during the call
 * take effect on the next Update.
 */
#include "foundation/object/KVXObserverListImpl.h"

#include "foundation/object/KVXCloneable.h"

namespace kvx {

TKVXObserverList::TKVXObserverList(bool ACloneObservable)
    : FObserverList(NewInterfaceList()), FCloneObservable(ACloneObservable) {}

void TKVXObserverList::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  TKVXPtr<IKVXCloneable> cloneable;
  // With ACloneObservable the observable must support IKVXCloneable.
  if (FCloneObservable) {
    cloneable = Supports<IKVXCloneable>(AObservable);
    KVX_ASSERT(cloneable, "c");
  }
  auto snapshot = Supports<IKVXInterfaceList>(CloneInterface(FObserverList));
  const int count = snapshot->GetCount();
  for (int i = 0; i < count; ++i) {
    auto observer = Supports<IKVXObserver>(snapshot->Get(i));
    if (!observer) continue;
    // Each observer gets its own clone, so one observer cannot change what the next one sees.
    if (cloneable)
      observer->Update(TKVXPtr<IKVXInterface>(cloneable->Clone()));
    else
      observer->Update(AObservable);
  }
}

void TKVXObserverList::Add(const TKVXPtr<IKVXObserver>& AObserver) {
  FObserverList->Add(AObserver);
}

void TKVXObserverList::Remove(const TKVXPtr<IKVXObserver>& AObserver) {
  FObserverList->Remove(AObserver);
}

void TKVXObserverList::Clear() { FObserverList->Clear(); }

int TKVXObserverList::Count() { return FObserverList->GetCount(); }

TKVXPtr<IKVXObserverList> NewObserverList(bool ACloneObservable) {
  return MakeKVX<TKVXObserverList>(ACloneObservable);
}

}  // namespace kvx
