#pragma once
// Listeners put behind the main thread: Update (or a QoS result) on any thread reaches the
// delegate later on the main thread; after Finalize nothing reaches it.

#include "foundation/object/KVXFinalizable.h"
#include "foundation/object/KVXObserverIntf.h"
#include "foundation/object/KVXQoSAware.h"

namespace kvx {

class IKVXObserverInMainThread : public virtual IKVXFinalizable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3E5A7B9-0D2F-4B6D-8F1A-2C4E6A8C0E01}");
};

class IKVXObserverInMainThreadFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3E5A7B9-0D2F-4B6D-8F1A-2C4E6A8C0E02}");
  // AUseMandatory: through the main manager, else through the connection manager.
  virtual TKVXPtr<IKVXObserverInMainThread> CreateObserver(const TKVXPtr<IKVXObserver>& ADelegate,
                                                           bool AUseMandatory) = 0;
};

class IKVXQoSAwareInMainThread : public virtual IKVXFinalizable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3E5A7B9-0D2F-4B6D-8F1A-2C4E6A8C0E03}");
};

class IKVXQoSAwareInMainThreadFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3E5A7B9-0D2F-4B6D-8F1A-2C4E6A8C0E04}");
  virtual TKVXPtr<IKVXQoSAwareInMainThread> CreateQoSAware(
      const TKVXPtr<IKVXQoSAware>& ADelegate, const TKVXPtr<IKVXQoSAwareList>& AQoSAwareList) = 0;
};

TKVXPtr<IKVXObserverInMainThreadFactory> NewObserverInMainThreadFactory();
TKVXPtr<IKVXQoSAwareInMainThreadFactory> NewQoSAwareInMainThreadFactory();

}  // namespace kvx
