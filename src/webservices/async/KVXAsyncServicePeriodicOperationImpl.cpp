/*
 * Repeats one operation on each cadencer tick while it has observers, fans each result out to them
 * and keeps the result for observers that join later. The first AddObserver registers with the
 * cadencer; the last RemoveObserver unregisters and drops the kept result. Ticks call Refresh,
 * which starts the operation through a private pending list with this object as the result
 * observer, so results come back through Update. Finalize detaches from the cadencer, the pending
 * calls and the observers before the base finalization runs. The factory builds each periodic
 * operation with the helper taken from the operation.
 */
#include "webservices/async/KVXAsyncServicePeriodicOperationImpl.h"

#include <atomic>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Atomic, so any thread may set or read it without a lock.
std::atomic<bool> GApplicationTerminating{false};

}  // namespace

void SetApplicationTerminating(bool AValue) { GApplicationTerminating.store(AValue); }
bool IsApplicationTerminating() { return GApplicationTerminating.load(); }

TKVXAsyncServicePeriodicOperation::TKVXAsyncServicePeriodicOperation(
    TKVXPtr<IKVXAsyncServiceOperation> AOperation,
    TKVXPtr<IKVXAsyncWebServiceManagerHelper> AHelper, TKVXPtr<IKVXMulticastCadencer> ACadencer,
    TKVXPtr<IKVXAsyncServiceOperationList> APendingOperations,
    TKVXPtr<IKVXObserverList> AObserverList)
    : FOperation(std::move(AOperation)),
      FHelper(std::move(AHelper)),
      FCadencer(std::move(ACadencer)),
      FPendingOperations(std::move(APendingOperations)),
      FObserverList(std::move(AObserverList)) {
  KVX_ASSERT(FOperation, "o");
  KVX_ASSERT(FHelper, "h");
  KVX_ASSERT(FCadencer, "FCadencer");
  KVX_ASSERT(FPendingOperations, "p");
  KVX_ASSERT(FObserverList, "l");
}

TKVXAsyncServicePeriodicOperation::~TKVXAsyncServicePeriodicOperation() {
  if (FOperation) FOperation->Unlink();
}

void TKVXAsyncServicePeriodicOperation::SetUp(const std::string& ALogin,
                                              const TKVXSecureString& APassword,
                                              const std::string& AVMMSAddress) {
  FHelper->SetUp(ALogin, APassword, AVMMSAddress);
}

void TKVXAsyncServicePeriodicOperation::SetUp(
    const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) {
  FHelper->SetUp(ABaseConnectInfos);
}

void TKVXAsyncServicePeriodicOperation::AddObserver(const TKVXPtr<IKVXObserver>& AObserver,
                                                    bool AUpdateNow) {
  std::lock_guard lock(FLock);
  FObserverList->Add(AObserver);
  // The observer gets its own clone, so it cannot change the kept result that other observers
  // receive later.
  if (AUpdateNow && FLastUpdatedData && AObserver)
    AObserver->Update(TKVXPtr<IKVXInterface>(FLastUpdatedData->Clone()));
  // A count of 1 right after an add means the list was empty, so the first observer starts the
  // ticking.
  if (FObserverList->Count() == 1) FCadencer->AddListener(TKVXPtr<IKVXCadencerEvent>(this));
}

void TKVXAsyncServicePeriodicOperation::RemoveObserver(const TKVXPtr<IKVXObserver>& AObserver) {
  std::lock_guard lock(FLock);
  FObserverList->Remove(AObserver);
  if (FObserverList->Count() == 0) {
    // Dropping the kept result means an observer that joins after an idle spell is not told a
    // stale value.
    FLastUpdatedData = nullptr;
    FCadencer->RemoveListener(TKVXPtr<IKVXCadencerEvent>(this));
  }
}

void TKVXAsyncServicePeriodicOperation::Refresh() {
  // Once termination has begun no new call starts; calls already started are not touched here.
  if (IsApplicationTerminating()) return;
  // The result comes back to Update through the pending list's timing observer.
  FPendingOperations->Start(FOperation, TKVXPtr<IKVXObserver>(this));
}

void TKVXAsyncServicePeriodicOperation::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  {
    std::lock_guard lock(FLock);
    auto cloneable = Supports<IKVXCloneable>(AObservable);
    // Results must be cloneable because AddObserver hands late joiners a clone.
    KVX_ASSERT(cloneable, "c");
    FLastUpdatedData = cloneable;
  }
  // Observers are told after FLock is released.
  FObserverList->Update(AObservable);
}

void TKVXAsyncServicePeriodicOperation::Finalize() {
  // Ticks stop first so no new call starts, pending calls are unlinked so none reports back, and
  // only then are the observers dropped.
  FCadencer->RemoveListener(TKVXPtr<IKVXCadencerEvent>(this));
  FPendingOperations->Unlink();
  FObserverList->Clear();
  TKVXFinalizableWeakInterfacedObject::Finalize();
}

TKVXAsyncServicePeriodicOperationFactory::TKVXAsyncServicePeriodicOperationFactory(
    TKVXPtr<IKVXMulticastCadencer> ACadencer)
    : FCadencer(std::move(ACadencer)) {
  KVX_ASSERT(FCadencer, "FFCadencer");
}

TKVXPtr<IKVXAsyncServicePeriodicOperation>
TKVXAsyncServicePeriodicOperationFactory::CreatePeriodicOperation(
    const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) {
  KVX_ASSERT(AOperation, "o");
  // The helper comes from the operation itself; an operation without the helper getter fails the
  // assertion.
  auto getter = Supports<IKVXAsyncWebServiceManagerHelperGetter>(AOperation);
  KVX_ASSERT(getter, "o");
  // Each periodic operation gets its own pending list and observer list, so its Finalize unlinks
  // only its own calls.
  return MakeKVX<TKVXAsyncServicePeriodicOperation>(AOperation, getter->GetHelper(), FCadencer,
                                                    NewAsyncServiceOperationList(),
                                                    NewObserverList(true));
}

TKVXPtr<IKVXAsyncServicePeriodicOperationFactory> NewAsyncServicePeriodicOperationFactory(
    const TKVXPtr<IKVXMulticastCadencer>& ACadencer) {
  return MakeKVX<TKVXAsyncServicePeriodicOperationFactory>(ACadencer);
}

}  // namespace kvx
