/*
 * TKVXDelphiEvent keeps a signalled flag under a mutex and wakes its waiters through a condition
 * variable. TKVXCounterEvent wraps a manual-reset TKVXDelphiEvent and counts SetEvent calls
 * against ResetEvent calls. The inner event stays signalled while that count is above zero.
 * Handles come from one process-wide counter.
 */
#include "foundation/threads/KVXEventImpl.h"

#include <atomic>
#include <chrono>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {
// Handles start at 1, and each event takes the next number.
std::atomic<uint32_t> GNextEventHandle{1};
}

TKVXDelphiEvent::TKVXDelphiEvent(bool AManualReset)
    : FManualReset(AManualReset), FHandle(GNextEventHandle.fetch_add(1)) {}

void TKVXDelphiEvent::SetEvent() {
  {
    std::lock_guard lock(FMutex);
    FSignaled = true;
  }
  // A manual-reset flag stays set, so every waiter may pass. An auto-reset flag is cleared by the
  // first waiter, so only one is woken.
  if (FManualReset)
    FCond.notify_all();
  else
    FCond.notify_one();
}

void TKVXDelphiEvent::ResetEvent() {
  std::lock_guard lock(FMutex);
  FSignaled = false;
}

TKVXWaitResult TKVXDelphiEvent::WaitFor(uint32_t Timeout) {
  std::unique_lock lock(FMutex);
  auto signaled = [this] { return FSignaled; };
  // With a finite timeout, wait_for returns false only when the flag is still unset, which gives
  // wrTimeout. Neither wrAbandoned nor wrError is returned here.
  if (Timeout == KVX_INFINITE)
    FCond.wait(lock, signaled);
  else if (!FCond.wait_for(lock, std::chrono::milliseconds(Timeout), signaled))
    return TKVXWaitResult::wrTimeout;
  if (!FManualReset) FSignaled = false;  // an auto-reset event releases one waiter
  return TKVXWaitResult::wrSignaled;
}

TKVXCounterEvent::TKVXCounterEvent() : FEvent(MakeKVX<TKVXDelphiEvent>(true)) {}

void TKVXCounterEvent::SetEvent() {
  std::lock_guard lock(FLock);
  // Two SetEvent calls raise the count to 2 and set the inner event once. The first ResetEvent
  // leaves 1 and the event stays signalled; the second brings 0 and resets it.
  if (FCount.fetch_add(1) == 0) FEvent->SetEvent();
}

void TKVXCounterEvent::ResetEvent() {
  std::lock_guard lock(FLock);
  if (FCount.fetch_sub(1) == 1) FEvent->ResetEvent();
}

TKVXWaitResult TKVXCounterEvent::WaitFor(uint32_t Timeout) {
  // Reads the count without FLock. A nonzero count answers wrSignaled at once, without touching
  // the inner event.
  if (FCount.load() != 0) return TKVXWaitResult::wrSignaled;
  return FEvent->WaitFor(Timeout);
}

TKVXPtr<IKVXEvent> NewDelphiEvent(bool AManualReset) {
  return MakeKVX<TKVXDelphiEvent>(AManualReset);
}
TKVXPtr<IKVXEvent> NewCounterEvent() { return MakeKVX<TKVXCounterEvent>(); }

}  // namespace kvx
