#pragma once
// A list of observers that forwards Update to each member. Any thread; members are called on the
// caller's thread, outside the list's lock.

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXObserverIntf.h"

namespace kvx {

class TKVXObserverList : public TKVXInterfacedObject, public virtual IKVXObserverList {
 public:
  explicit TKVXObserverList(bool ACloneObservable);

  // Notifies a snapshot of the members, first to last; with ACloneObservable each member gets
  // its own clone of AObservable (which must be cloneable, assertion "c"). An exception from a
  // member ends the pass.
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  void Add(const TKVXPtr<IKVXObserver>& AObserver) override;
  void Remove(const TKVXPtr<IKVXObserver>& AObserver) override;
  void Clear() override;
  int Count() override;

 private:
  TKVXPtr<IKVXInterfaceList> FObserverList;
  bool FCloneObservable;
};

}  // namespace kvx
