#pragma once
// The one notification shape of the system.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXObserver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2D0F86E4-F0AE-4B88-818B-E960794C5548}");
  // The receiver tests AObservable by interface query to learn what it got.
  virtual void Update(const TKVXPtr<IKVXInterface>& AObservable) = 0;
};

class IKVXObserverList : public virtual IKVXObserver {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2B3F7F64-C6FD-4207-9417-61A2A921701F}");
  virtual void Add(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  virtual void Remove(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  virtual void Clear() = 0;
  virtual int Count() = 0;
};

TKVXPtr<IKVXObserverList> NewObserverList(bool ACloneObservable = false);

}  // namespace kvx
