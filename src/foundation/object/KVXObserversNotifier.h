#pragma once
// An observable whose observers are held weakly. Any thread.

#include "foundation/object/KVXObserverIntf.h"

namespace kvx {

class IKVXObservable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1A307BCE-E45D-404A-94FC-D97CB4A6B48C}");
  // nullptr is ignored; an observer must be a TKVXWeakInterfacedObject.
  virtual void RegisterObserver(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  virtual void UnregisterObserver(const TKVXPtr<IKVXObserver>& AObserver) = 0;
};

class IKVXObserversNotifier : public virtual IKVXObservable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{02A399CB-8452-4309-BAEA-C8E7B0571EFF}");
  // Tells every live observer, on the caller's thread.
  virtual void NotifyObservers(const TKVXPtr<IKVXInterface>& AInterface) = 0;
};

TKVXPtr<IKVXObserversNotifier> NewObserversNotifierWeak();

}  // namespace kvx
