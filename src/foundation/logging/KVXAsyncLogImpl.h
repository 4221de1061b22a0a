#pragma once
// The asynchronous writer: one thread of its own, a pending list, one batch per wake-up.
// Two-phase: the owner calls Finalize before dropping it.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/logging/KVXAsyncLog.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/object/KVXWeakRef.h"

namespace kvx {

class TKVXAsyncLog : public TKVXInterfacedObject,
                     public virtual IKVXAsyncLog,
                     public virtual IKVXFinalizable {
 public:
  // ACallback must be a weakly referencable object; it is held weakly.
  explicit TKVXAsyncLog(const TKVXPtr<IKVXAsyncCallback>& ACallback);
  ~TKVXAsyncLog() override;

  void AddLog(const TLogItem& AItem) override;
  void RequestRetry(std::chrono::milliseconds ADelay) override;
  bool Flush(std::chrono::milliseconds ATimeout) override;
  // From then on AddLog ignores records; the thread ends after its current batch.
  void Finalize() override;

 private:
  void Execute();
  void Stop();

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::vector<TLogItem> FPending;
  std::optional<std::chrono::steady_clock::time_point> FRetryAt;
  bool FRunning = false;
  bool FFinalizing = false;
  bool FFailing = false;  // the last batch raised; report only the first of a run
  TKVXPtr<IKVXWeakRef> FCallback;
  std::thread FThread;
};

}  // namespace kvx
