/*
 * Implements the asynchronous service base, which forwards SetUp to its manager helper and makes
 * operations through the operation factory. It also implements the operation that runs a call.
 * Start stores the observer and queues the operation itself as a pool task. Execute on a worker
 * takes the command under the lock and hands it to the helper, with the operation as observer.
 * Update then passes the result on to the stored observer, while Unlink clears both so that a late
 * task or result goes nowhere.
 */
#include "webservices/async/KVXAsyncServiceImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXAsyncService::TKVXAsyncService(TKVXPtr<IKVXAsyncWebServiceManagerHelper> AAsyncWSManagerHelper,
                                   TKVXPtr<IKVXAsyncServiceOperationFactory> AOperationFactory)
    : FHelper(std::move(AAsyncWSManagerHelper)), FOperationFactory(std::move(AOperationFactory)) {
  KVX_ASSERT(FHelper, "h");
  KVX_ASSERT(FOperationFactory, "of");
}

void TKVXAsyncService::SetUp(const std::string& ALogin, const TKVXSecureString& APassword,
                             const std::string& AVMMSAddress) {
  FHelper->SetUp(ALogin, APassword, AVMMSAddress);
}

void TKVXAsyncService::SetUp(const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) {
  FHelper->SetUp(ABaseConnectInfos);
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncService::CreateOperation(
    const TKVXPtr<IKVXAsyncWSCall>& ACallback) {
  return FOperationFactory->CreateOperation(ACallback);
}

TKVXAsyncServiceOperation::TKVXAsyncServiceOperation(
    TKVXPtr<IKVXAsyncWebServiceManagerHelper> AHelper, TKVXPtr<IKVXThreadPool> AThreadPool,
    TKVXPtr<IKVXAsyncWSCall> AExecCallback)
    : FHelper(std::move(AHelper)),
      FThreadPool(std::move(AThreadPool)),
      FExecCallback(std::move(AExecCallback)) {
  KVX_ASSERT(FHelper, "h");
  KVX_ASSERT(FThreadPool, "t");
  KVX_ASSERT(FExecCallback, "FExecCallback");
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncServiceOperation::Start(
    const TKVXPtr<IKVXObserver>& AResultCallback) {
  {
    std::lock_guard lock(FLock);
    // Stored before queuing, so a result coming back from the worker finds the observer already
    // set.
    FResultCallback = AResultCallback;
  }
  // The operation itself is the task; each Start queues it again.
  FThreadPool->QueueTask(TKVXPtr<IKVXThreadPoolTask>(this));
  return TKVXPtr<IKVXAsyncServiceOperation>(this);
}

void TKVXAsyncServiceOperation::Unlink() {
  std::lock_guard lock(FLock);
  FResultCallback = nullptr;
  // Both are cleared under the lock, so Execute and Update each see either the old value or
  // nullptr.
  FExecCallback = nullptr;
}

void TKVXAsyncServiceOperation::Execute() {
  TKVXPtr<IKVXAsyncWSCall> command;
  {
    std::lock_guard lock(FLock);
    // Copied under the lock and called outside it, so Unlink from the main thread is not blocked
    // while the call runs.
    command = FExecCallback;
  }
  // Unlinked before the worker reached it: no call is made and the observer is never notified.
  if (!command) return;
  // The operation is passed as observer, so the result comes back through Update, which checks the
  // observer again.
  FHelper->ExecuteWS(command, TKVXPtr<IKVXObserver>(this));
}

void TKVXAsyncServiceOperation::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  // The observer may drop the last other reference to this operation.
  TKVXPtr<TKVXAsyncServiceOperation> keep(this);
  std::lock_guard lock(FLock);
  // Copying into a local keeps the observer alive during its own call, even if it unlinks itself
  // and clears FResultCallback.
  if (TKVXPtr<IKVXObserver> observer = FResultCallback) observer->Update(AObservable);
}

TKVXPtr<IKVXAsyncWSCall> TKVXAsyncServiceOperation::GetAsyncWSCall() {
  std::lock_guard lock(FLock);
  return FExecCallback;
}

TKVXAsyncServiceOperationFactory::TKVXAsyncServiceOperationFactory(
    TKVXPtr<IKVXAsyncWebServiceManagerHelper> AAsyncWSManagerHelper,
    TKVXPtr<IKVXThreadPool> AThreadPool)
    : FHelper(std::move(AAsyncWSManagerHelper)), FThreadPool(std::move(AThreadPool)) {
  KVX_ASSERT(FHelper, "h");
  KVX_ASSERT(FThreadPool, "t");
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncServiceOperationFactory::CreateOperation(
    const TKVXPtr<IKVXAsyncWSCall>& ACallback) {
  // Every operation from this factory shares its helper and pool; only the command differs.
  return MakeKVX<TKVXAsyncServiceOperation>(FHelper, FThreadPool, ACallback);
}

}  // namespace kvx
