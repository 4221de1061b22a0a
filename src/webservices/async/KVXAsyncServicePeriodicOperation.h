#pragma once
// One operation repeated at the pace of a shared cadencer, its results fanned out to any number
// of observers, the last one kept for observers that join later. Idle while it has no
// observer. Observers are added and removed on the main thread; ticks arrive on the cadencer's
// thread and only queue the call.

#include "foundation/timers/KVXCadencer.h"
#include "webservices/async/KVXAsyncService.h"

namespace kvx {

class IKVXAsyncServicePeriodicOperation : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A6D3F184-0E59-4C27-B8A1-5F7E2C9D0B36}");
  // With AUpdateNow the observer gets a clone of the last result at once, when there is one.
  virtual void AddObserver(const TKVXPtr<IKVXObserver>& AObserver, bool AUpdateNow) = 0;
  // The last observer's removal drops the kept result and stops the ticking.
  virtual void RemoveObserver(const TKVXPtr<IKVXObserver>& AObserver) = 0;
  virtual void Refresh() = 0;
};

class IKVXAsyncServicePeriodicOperationFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0C7B5E29-8A43-4F16-9D6E-B3F1A2C8E475}");
  virtual TKVXPtr<IKVXAsyncServicePeriodicOperation> CreatePeriodicOperation(
      const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) = 0;
};

TKVXPtr<IKVXAsyncServicePeriodicOperationFactory> NewAsyncServicePeriodicOperationFactory(
    const TKVXPtr<IKVXMulticastCadencer>& ACadencer);

// The program has begun to end: periodic operations start nothing from then on. Set by the
// application's orderly exit; any thread.
void SetApplicationTerminating(bool AValue);
bool IsApplicationTerminating();

}  // namespace kvx
