#pragma once
// The receiver wrappers that choose the thread a message is handled on. Any thread.

#include <mutex>

#include "comm/message/KVXCommEndPoint.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/threads/KVXThreadObjectsIntf.h"
#include "foundation/threads/KVXThreadPool.h"

namespace kvx {

// Hands the messages of one end point to the delegate on the "Default" pool, one at a time and
// in order: at most one run is queued or running, and a message pushed during a run is either
// drained by it or queues the next one.
class TKVXCommThreadedReceiver : public TKVXInterfacedObject,
                                 public virtual IKVXThreadPoolTask,
                                 public virtual IKVXCommReceiver {
 public:
  // Both are required.
  TKVXCommThreadedReceiver(TKVXPtr<IKVXThreadInterfaceQueue> AMsgQueue,
                           TKVXPtr<IKVXCommReceiver> ADelegateReceiver);

  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) override;
  // On the pool. A raising delegate gets the next messages in a new run; the exception goes on
  // to the pool.
  void Execute() override;

 private:
  void QueueRun();  // under FStateLock

  const TKVXPtr<IKVXThreadInterfaceQueue> FSharedMsgQueue;
  const TKVXPtr<IKVXCommReceiver> FDelegateReceiver;
  bool FTaskQueuedOrRunning = false;
  std::mutex FStateLock;    // the flag only
  std::mutex FReceiveLock;  // one run delivers at a time
};

// Hands each message to the delegate on the main thread through the connection's main-thread
// call sender, in arrival order. A delegate finalized meanwhile gets nothing.
class TKVXCommReceiverInMainThread : public TKVXInterfacedObject,
                                     public virtual IKVXAsyncCallReceiver,
                                     public virtual IKVXCommReceiver {
 public:
  explicit TKVXCommReceiverInMainThread(TKVXPtr<IKVXCommReceiver> ADelegateReceiver);

  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) override;
  void ReceiveAsyncCall(const TVariantArray& AParams) override;

 private:
  const TKVXPtr<IKVXCommReceiver> FDelegateReceiver;
};

}  // namespace kvx
