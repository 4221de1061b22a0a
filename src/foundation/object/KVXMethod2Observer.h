#pragma once
// Observers of object methods, one per method while it lives, so that the same method can be
// added to an observer list and later removed from it. Any thread.

#include <functional>

#include "foundation/object/KVXMethod2Intf.h"
#include "foundation/object/KVXObserverIntf.h"

namespace kvx {

class TKVXMethod2Observer : public TKVXMethod2Intf, public virtual IKVXObserver {
 public:
  TKVXMethod2Observer(std::function<void(const TKVXPtr<IKVXInterface>&)> AMethod,
                      TKVXPtr<IKVXInterface> ARef)
      : TKVXMethod2Intf(std::move(ARef)), FMethod(std::move(AMethod)) {}
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override { FMethod(AObservable); }

 private:
  const std::function<void(const TKVXPtr<IKVXInterface>&)> FMethod;
};

using TKVXObserverMethodFactory = std::function<TKVXPtr<TKVXMethod2Observer>()>;
// The cached observer under AKey while it lives, else a new one from AFactory.
TKVXPtr<IKVXObserver> CachedMethodObserver(const std::string& AKey,
                                           const TKVXObserverMethodFactory& AFactory);

template <class T>
TKVXPtr<IKVXObserver> MethodToObserver(T* AObject,
                                       void (T::*AMethod)(const TKVXPtr<IKVXInterface>&)) {
  return CachedMethodObserver(MethodKey(AObject, AMethod), [AObject, AMethod] {
    return MakeKVX<TKVXMethod2Observer>(
        [AObject, AMethod](const TKVXPtr<IKVXInterface>& o) { (AObject->*AMethod)(o); },
        MethodObjectRef(AObject));
  });
}

// A class method keeps nothing alive.
TKVXPtr<IKVXObserver> ClassMethodToObserver(void (*AMethod)(const TKVXPtr<IKVXInterface>&));

}  // namespace kvx
