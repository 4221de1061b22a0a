#pragma once
// The weak observers notifier.

#include "foundation/object/KVXObserversNotifier.h"
#include "foundation/object/KVXWeakRef.h"

namespace kvx {

class TKVXObserversNotifierWeak : public TKVXInterfacedObject,
                                  public virtual IKVXObserversNotifier {
 public:
  TKVXObserversNotifierWeak();
  void RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  void UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  // Holds the list's lock for the pass, so an observer that unregisters on another thread is not
  // told once that call returned; iterates a snapshot, so one that unregisters itself (or dies)
  // during the pass does not disturb the others.
  void NotifyObservers(const TKVXPtr<IKVXInterface>& AInterface) override;

 private:
  TKVXPtr<IKVXWeakRefList> FObservers;
};

}  // namespace kvx
