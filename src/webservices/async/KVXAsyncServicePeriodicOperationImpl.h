/*
 * Declares the periodic operation and its factory. The periodic operation is at once the public
 * service, the observer of its own calls' results and the cadencer's listener; the factory makes
 * it from an operation and a shared cadencer. SetUp passes credentials straight to the helper, and
 * CadencerEvent does nothing but Refresh. FLock guards the observer-count transitions and the kept
 * result.
 */
#pragma once
// The periodic operation (threads: KVXAsyncServicePeriodicOperation.h).

#include <mutex>

#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "webservices/async/KVXAsyncServiceOperationList.h"
#include "webservices/async/KVXAsyncServicePeriodicOperation.h"

namespace kvx {

class TKVXAsyncServicePeriodicOperation : public TKVXFinalizableWeakInterfacedObject,
                                          public virtual IKVXAsyncServicePeriodicOperation,
                                          public virtual IKVXObserver,
                                          public virtual IKVXCadencerEvent {
 public:
  TKVXAsyncServicePeriodicOperation(TKVXPtr<IKVXAsyncServiceOperation> AOperation,
                                    TKVXPtr<IKVXAsyncWebServiceManagerHelper> AHelper,
                                    TKVXPtr<IKVXMulticastCadencer> ACadencer,
                                    TKVXPtr<IKVXAsyncServiceOperationList> APendingOperations,
                                    TKVXPtr<IKVXObserverList> AObserverList);
  ~TKVXAsyncServicePeriodicOperation() override;

  void SetUp(const std::string& ALogin, const TKVXSecureString& APassword,
             const std::string& AVMMSAddress) override;
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) override;
  void AddObserver(const TKVXPtr<IKVXObserver>& AObserver, bool AUpdateNow) override;
  void RemoveObserver(const TKVXPtr<IKVXObserver>& AObserver) override;
  void Refresh() override;
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  // Runs on the cadencer's thread and only queues a call through the pending list.
  void CadencerEvent() override { Refresh(); }
  void Finalize() override;

 private:
  // The operation repeated on each tick; it is unlinked when this object is destroyed.
  TKVXPtr<IKVXAsyncServiceOperation> FOperation;
  const TKVXPtr<IKVXAsyncWebServiceManagerHelper> FHelper;
  const TKVXPtr<IKVXMulticastCadencer> FCadencer;
  // Holds this object's in-flight calls; unlinking it in Finalize keeps late results away from a
  // finalized object.
  const TKVXPtr<IKVXAsyncServiceOperationList> FPendingOperations;
  const TKVXPtr<IKVXObserverList> FObserverList;
  // The last result, kept so that observers joining with AUpdateNow can be given clones; null
  // before the first result and after the last observer leaves.
  TKVXPtr<IKVXCloneable> FLastUpdatedData;
  // Re-entrant: an observer told at once may add or remove observers.
  std::recursive_mutex FLock;
};

class TKVXAsyncServicePeriodicOperationFactory
    : public TKVXInterfacedObject,
      public virtual IKVXAsyncServicePeriodicOperationFactory {
 public:
  explicit TKVXAsyncServicePeriodicOperationFactory(TKVXPtr<IKVXMulticastCadencer> ACadencer);
  TKVXPtr<IKVXAsyncServicePeriodicOperation> CreatePeriodicOperation(
      const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) override;

 private:
  // Shared by every periodic operation this factory makes.
  const TKVXPtr<IKVXMulticastCadencer> FCadencer;
};

}  // namespace kvx
