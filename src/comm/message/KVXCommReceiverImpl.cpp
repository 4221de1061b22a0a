/*
 * Moves delivery of received comm messages off the calling thread. TKVXCommThreadedReceiver pushes
 * into a shared queue and drains it on the default thread pool, with at most one run queued.
 * TKVXCommReceiverInMainThread posts each message as an async call and delivers it on the main
 * thread.
 */
#include "comm/message/KVXCommReceiverImpl.h"

#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXCommThreadedReceiver::TKVXCommThreadedReceiver(TKVXPtr<IKVXThreadInterfaceQueue> AMsgQueue,
                                                   TKVXPtr<IKVXCommReceiver> ADelegateReceiver)
    : FSharedMsgQueue(std::move(AMsgQueue)), FDelegateReceiver(std::move(ADelegateReceiver)) {
  KVX_ASSERT(FSharedMsgQueue, "q");
  KVX_ASSERT(FDelegateReceiver, "d");
}

void TKVXCommThreadedReceiver::QueueRun() {
  // The flag is set before queuing, so Receive calls arriving before the run starts add no second
  // task.
  if (FTaskQueuedOrRunning) return;
  FTaskQueuedOrRunning = true;
  GetDefaultThreadPool()->QueueTask(TKVXPtr<IKVXThreadPoolTask>(this));
}

void TKVXCommThreadedReceiver::Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) {
  // Pushed before the flag is checked: a run that has already cleared its flag still pops this
  // message.
  FSharedMsgQueue->Push(AReceivedMsg);
  std::lock_guard lock(FStateLock);
  QueueRun();
}

void TKVXCommThreadedReceiver::Execute() {
  {
    // Cleared before draining: a message pushed from now on is drained here or queues a run.
    std::lock_guard lock(FStateLock);
    FTaskQueuedOrRunning = false;
  }
  // A run queued while an earlier one still drains waits here, so the delegate never gets two
  // messages at once.
  std::lock_guard receiving(FReceiveLock);
  for (;;) {
    const auto msg = Supports<IKVXCommReceivedMsg>(FSharedMsgQueue->Pop());
    if (!msg) return;
    try {
      FDelegateReceiver->Receive(msg);
    } catch (...) {
      // The messages behind it still go out, in a run of their own.
      std::lock_guard lock(FStateLock);
      QueueRun();
      throw;
    }
  }
}

TKVXCommReceiverInMainThread::TKVXCommReceiverInMainThread(
    TKVXPtr<IKVXCommReceiver> ADelegateReceiver)
    : FDelegateReceiver(std::move(ADelegateReceiver)) {
  KVX_ASSERT(FDelegateReceiver, "d");
}

void TKVXCommReceiverInMainThread::Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) {
  KVX_ASSERT(AReceivedMsg, "m");
  GetAsyncCallSender()->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(this), AReceivedMsg);
}

void TKVXCommReceiverInMainThread::ReceiveAsyncCall(const TVariantArray& AParams) {
  KVX_ASSERT(AParams.size() == 1, "i");
  const auto msg = Supports<IKVXCommReceivedMsg>(VariantToInterface(AParams[0]));
  KVX_ASSERT(msg, "i");
  if (IsIntfFinalized(FDelegateReceiver)) return;
  FDelegateReceiver->Receive(msg);
}

}  // namespace kvx
