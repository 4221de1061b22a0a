/*
 * Declares the two event kinds. The counter event reports itself as manual-reset and borrows the
 * handle of the manual-reset event it wraps.
 */
#pragma once
// Events built on a condition variable. Any thread.

#include <condition_variable>
#include <mutex>

#include "foundation/threads/KVXEvent.h"

namespace kvx {

class TKVXDelphiEvent : public TKVXInterfacedObject, public virtual IKVXEvent {
 public:
  explicit TKVXDelphiEvent(bool AManualReset);
  void SetEvent() override;
  void ResetEvent() override;
  TKVXWaitResult WaitFor(uint32_t Timeout) override;
  bool IsManualReset() override { return FManualReset; }
  uint32_t GetHandle() override { return FHandle; }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  // Read and written only while FMutex is held, and the condition-variable predicate checks it
  // under that mutex.
  bool FSignaled = false;
  const bool FManualReset;
  const uint32_t FHandle;
};

class TKVXCounterEvent : public TKVXInterfacedObject, public virtual IKVXEvent {
 public:
  TKVXCounterEvent();
  void SetEvent() override;
  void ResetEvent() override;
  TKVXWaitResult WaitFor(uint32_t Timeout) override;
  bool IsManualReset() override { return true; }
  uint32_t GetHandle() override { return FEvent->GetHandle(); }

 private:
  // Number of SetEvent calls not yet matched by a ResetEvent; it may go below zero when ResetEvent
  // is called more often. FLock keeps each change of the count together with the matching set or
  // reset of FEvent.
  std::atomic<int32_t> FCount{0};
  TKVXPtr<IKVXEvent> FEvent;
  std::mutex FLock;
};

}  // namespace kvx
