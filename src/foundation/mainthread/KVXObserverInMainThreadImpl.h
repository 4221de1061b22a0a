#pragma once
// Main-thread adapters. Each calls its delegate while holding its own lock, so Finalize on
// another thread waits for a running delegate call and no call starts after it.

#include <mutex>

#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXObserverInMainThread.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"

namespace kvx {

class TKVXObserverInMainThread : public TFinalizableInterfacedObject,
                                 public virtual IKVXObserverInMainThread,
                                 public virtual IKVXAsyncCallReceiver,
                                 public virtual IKVXObserver {
 public:
  TKVXObserverInMainThread(TKVXPtr<IKVXObserver> ADelegate, bool AUseMandatory);
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  void ReceiveAsyncCall(const TVariantArray& AParams) override;
  void Finalize() override;

 private:
  std::recursive_mutex FLock;
  TKVXPtr<IKVXObserver> FDelegateObserver;
  const bool FUseMandatory;
};

// Registers itself on the list at construction and leaves it at Finalize.
class TKVXAutoRegQoSAware : public TFinalizableInterfacedObject, public virtual IKVXQoSAware {
 public:
  explicit TKVXAutoRegQoSAware(TKVXPtr<IKVXQoSAwareList> AQoSAwareList);
  void Finalize() override;

 protected:
  virtual void Unregister();

  std::recursive_mutex FLock;
  TKVXPtr<IKVXQoSAwareList> FQoSAwareList;
};

class TKVXQoSAwareInMainThread : public TKVXAutoRegQoSAware,
                                 public virtual IKVXAsyncCallReceiver,
                                 public virtual IKVXQoSAwareInMainThread {
 public:
  TKVXQoSAwareInMainThread(TKVXPtr<IKVXQoSAware> ADelegate, TKVXPtr<IKVXQoSAwareList> AList);
  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                        const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                        int32_t ACurrentDownload) override;
  void ReceiveAsyncCall(const TVariantArray& AParams) override;
  void Finalize() override { TKVXAutoRegQoSAware::Finalize(); }

 protected:
  void Unregister() override;

 private:
  TKVXPtr<IKVXQoSAware> FQoSAware;
};

}  // namespace kvx
