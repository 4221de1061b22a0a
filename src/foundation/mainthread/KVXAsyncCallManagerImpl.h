#pragma once
// The main-thread call manager. Threads: see KVXAsyncCallManager.h.

#include <deque>
#include <mutex>

#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXMainLoop.h"

namespace kvx {

class TKVXAsyncCallItem : public TKVXInterfacedObject, public virtual IKVXASyncCallItem {
 public:
  TKVXAsyncCallItem(TKVXPtr<IKVXAsyncCallReceiver> AReceiver, TVariantArray AParams)
      : FAsynCallReceiver(std::move(AReceiver)), FParams(std::move(AParams)) {}
  TKVXPtr<IKVXAsyncCallReceiver> AsynCallReceiver() override { return FAsynCallReceiver; }
  const TVariantArray& Params() override { return FParams; }

 private:
  const TKVXPtr<IKVXAsyncCallReceiver> FAsynCallReceiver;
  const TVariantArray FParams;
};

// Calls run first in, first out, at most 10 in one pass of the main loop; a pass is always
// posted, never run inside SendAsyncCall. Created stopped.
class TKVXAsyncCallInMainThreadManager : public TKVXInterfacedObject,
                                         public virtual IKVXAsyncCallManager,
                                         public virtual IKVXAsyncCallSender {
 public:
  static constexpr int MaxCallsPerPass = 10;

  // ALoop: where passes are posted; nullptr posts to the process's main loop.
  explicit TKVXAsyncCallInMainThreadManager(TKVXPtr<IKVXMainLoop> ALoop = nullptr);

  using IKVXAsyncCallSender::SendAsyncCall;
  void SendAsyncCall(const TKVXPtr<IKVXAsyncCallReceiver>& ACall, TVariantArray AParams) override;
  void Start() override;
  void Stop() override;
  void ParsePendingCalls(const TKVXPtr<IKVXPendingCallHandler>& AHandler) override;
  void RemovePendingCall(const TKVXPtr<IKVXASyncCallItem>& AItem) override;

  // Start without the main-thread check, for the process start.
  void StartAtInitialization();
  size_t PendingCount();

 private:
  void AsyncProcessCalls();  // under FStoppedLock
  void ProcessPendingCalls();
  void ProcessOnePendingCall();
  TKVXPtr<IKVXASyncCallItem> PopPendingCall();
  bool HasPendingCalls();

  const TKVXPtr<IKVXMainLoop> FLoop;
  std::mutex FPendingLock;
  std::deque<TKVXPtr<IKVXASyncCallItem>> FPendingCalls;
  bool FProcessing = false;
  std::recursive_mutex FStoppedLock;
  bool FStopped = true;
  bool FStopping = false;
};

}  // namespace kvx
