/*
 * Implements the two main-thread adapters. Each packs its incoming call into a variant array and
 * sends it through an async call sender, with itself as the receiver. On the main thread,
 * ReceiveAsyncCall unpacks it and calls the delegate under the adapter's own lock. Finalize swaps
 * the delegate out under that lock, so a call arriving afterwards finds nullptr and is dropped.
 * The QoS adapter also adds itself to a QoS list on construction and removes itself on Finalize.
 */
#include "foundation/mainthread/KVXObserverInMainThreadImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXObserverInMainThread::TKVXObserverInMainThread(TKVXPtr<IKVXObserver> ADelegate,
                                                   bool AUseMandatory)
    : FDelegateObserver(std::move(ADelegate)), FUseMandatory(AUseMandatory) {
  KVX_ASSERT_NOCODE(FDelegateObserver);
}

void TKVXObserverInMainThread::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  // AUseMandatory chooses the main sender, else the connection one.
  auto sender = FUseMandatory ? GetMainAsyncCallSender() : GetAsyncCallSender();
  // Packed as two parameters, the tag and the observable, which ReceiveAsyncCall checks.
  sender->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(this), "Update", AObservable);
}

void TKVXObserverInMainThread::ReceiveAsyncCall(const TVariantArray& AParams) {
  KVX_ASSERT_NOCODE(AParams.size() == 2);
  KVX_ASSERT_NOCODE(VariantToString(AParams[0]) == "Update");
  TKVXPtr<IKVXInterface> observable = VariantToInterface(AParams[1]);
  std::lock_guard lock(FLock);
  if (FDelegateObserver) FDelegateObserver->Update(observable);
}

void TKVXObserverInMainThread::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  // Declared before the lock, so the old delegate is released only after the lock is freed.
  TKVXPtr<IKVXObserver> old;
  std::lock_guard lock(FLock);
  old.Swap(FDelegateObserver);
}

class TKVXObserverInMainThreadFactory : public TKVXInterfacedObject,
                                        public virtual IKVXObserverInMainThreadFactory {
 public:
  TKVXPtr<IKVXObserverInMainThread> CreateObserver(const TKVXPtr<IKVXObserver>& ADelegate,
                                                   bool AUseMandatory) override {
    return MakeKVX<TKVXObserverInMainThread>(ADelegate, AUseMandatory);
  }
};

TKVXAutoRegQoSAware::TKVXAutoRegQoSAware(TKVXPtr<IKVXQoSAwareList> AQoSAwareList)
    : FQoSAwareList(std::move(AQoSAwareList)) {
  KVX_ASSERT(FQoSAwareList, "l");
  // The adapter stays on the list from its construction until Unregister.
  FQoSAwareList->Add(TKVXPtr<IKVXQoSAware>(this));
}

void TKVXAutoRegQoSAware::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  Unregister();
}

void TKVXAutoRegQoSAware::Unregister() {
  TKVXPtr<IKVXQoSAwareList> list;
  {
    std::lock_guard lock(FLock);
    // Swapping makes a second Unregister find nullptr and do nothing; Remove runs outside the
    // lock.
    list.Swap(FQoSAwareList);
  }
  if (list) list->Remove(TKVXPtr<IKVXQoSAware>(this));
}

TKVXQoSAwareInMainThread::TKVXQoSAwareInMainThread(TKVXPtr<IKVXQoSAware> ADelegate,
                                                   TKVXPtr<IKVXQoSAwareList> AList)
    : TKVXAutoRegQoSAware(std::move(AList)), FQoSAware(std::move(ADelegate)) {
  KVX_ASSERT(FQoSAware, "d");
}

void TKVXQoSAwareInMainThread::HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                                                const TKVXNetworkFlowAnalysis& ADownload,
                                                int32_t ACurrentUpload, int32_t ACurrentDownload) {
  // Six values, each as int32_t, in this order: upload max and state, download max and state,
  // current upload, current download. ReceiveAsyncCall reads them back by index 0 to 5.
  GetAsyncCallSender()->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(this), int32_t(AUpload.Max),
                                      int32_t(AUpload.State), int32_t(ADownload.Max),
                                      int32_t(ADownload.State), ACurrentUpload, ACurrentDownload);
}

void TKVXQoSAwareInMainThread::ReceiveAsyncCall(const TVariantArray& AParams) {
  KVX_ASSERT_NOCODE(AParams.size() == 6);
  TKVXNetworkFlowAnalysis up, down;
  up.Max = uint32_t(VariantToInt64(AParams[0]));
  up.State = uint8_t(VariantToInt64(AParams[1]));
  down.Max = uint32_t(VariantToInt64(AParams[2]));
  down.State = uint8_t(VariantToInt64(AParams[3]));
  std::lock_guard lock(FLock);
  // Null once Unregister has run, so results queued before Finalize are dropped.
  if (FQoSAware)
    FQoSAware->HandleQoSResults(up, down, int32_t(VariantToInt64(AParams[4])),
                                int32_t(VariantToInt64(AParams[5])));
}

void TKVXQoSAwareInMainThread::Unregister() {
  {
    TKVXPtr<IKVXQoSAware> old;
    std::lock_guard lock(FLock);
    old.Swap(FQoSAware);
  }
  // The base Finalize reaches this override through the virtual Unregister. The delegate is
  // dropped before the adapter leaves the list, so a call already queued finds nullptr.
  TKVXAutoRegQoSAware::Unregister();
}

class TKVXQoSAwareInMainThreadFactory : public TKVXInterfacedObject,
                                        public virtual IKVXQoSAwareInMainThreadFactory {
 public:
  TKVXPtr<IKVXQoSAwareInMainThread> CreateQoSAware(
      const TKVXPtr<IKVXQoSAware>& ADelegate,
      const TKVXPtr<IKVXQoSAwareList>& AQoSAwareList) override {
    KVX_ASSERT(AQoSAwareList, "l");
    KVX_ASSERT(ADelegate, "d");
    return MakeKVX<TKVXQoSAwareInMainThread>(ADelegate, AQoSAwareList);
  }
};

TKVXPtr<IKVXObserverInMainThreadFactory> NewObserverInMainThreadFactory() {
  return MakeKVX<TKVXObserverInMainThreadFactory>();
}
TKVXPtr<IKVXQoSAwareInMainThreadFactory> NewQoSAwareInMainThreadFactory() {
  return MakeKVX<TKVXQoSAwareInMainThreadFactory>();
}

}  // namespace kvx
