#pragma once
// The pending calls of one owner (a scene, a controller, a service): started through the list,
// held weakly, unlinked together when the owner goes, so that no late result reaches it. Each
// result is timed and logged ("[ASYNC]"). Main thread.

#include "webservices/async/KVXAsyncService.h"

namespace kvx {

class IKVXAsyncServiceOperationList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5E8C0A71-3D26-4B94-8F17-C2A9E6D4B053}");
  virtual void Start(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation,
                     const TKVXPtr<IKVXObserver>& AResultCallback) = 0;
  virtual void Unlink() = 0;
};

TKVXPtr<IKVXAsyncServiceOperationList> NewAsyncServiceOperationList();

}  // namespace kvx
