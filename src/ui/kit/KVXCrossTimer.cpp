#include "ui/kit/KVXCrossTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

// One run of a timer: waits, hands the tick over, again, until aborted. It lives as long as its
// thread or its timer holds it.
class TKVXCrossTimerThread : public TKVXInterfacedObject {
 public:
  TKVXCrossTimerThread(TKVXCrossTimer* ATimer, uint32_t AInterval, TKVXPtr<IKVXClock> AClock)
      : FTimer(ATimer),
        FInterval(AInterval),
        FClock(std::move(AClock)),
        FStart(FClock->TickCount()) {}

  void Start() {
    TKVXPtr<TKVXCrossTimerThread> self(this);
    std::thread([self] { self->Execute(); }).detach();
  }

  // Main thread.
  void Abort() {
    std::lock_guard lock(FAbortSection);
    if (FAborted) return;
    FAborted = true;
    FTimer = nullptr;
    FEvent.notify_all();
  }

 private:
  void Execute() {
    const bool manual = FClock->IsManual();
    if (manual) {
      // Counted: the clock may call a copy of the handler after this thread has ended.
      TKVXPtr<TKVXCrossTimerThread> self(this);
      FClock->SetWakeHandler(this, [self] {
        std::lock_guard lock(self->FAbortSection);
        self->FEvent.notify_all();
      });
    }
    // Waits are measured on the main thread's side: from the start, then from each handler's end.
    uint32_t start = FStart;
    for (;;) {
      {
        std::unique_lock lock(FAbortSection);
        if (manual)
          FEvent.wait(
              lock, [&] { return FAborted || uint32_t(FClock->TickCount() - start) >= FInterval; });
        else
          FEvent.wait_for(
              lock,
              std::chrono::milliseconds(FInterval -
                                        std::min(FInterval, uint32_t(FClock->TickCount() - start))),
              [&] { return FAborted; });
        if (FAborted) break;
      }
      try {
        SynchronizeInMainThread([this, &start] {
          TKVXCrossTimer* timer = nullptr;
          {
            std::lock_guard lock(FAbortSection);
            timer = FAborted ? nullptr : FTimer;
          }
          // On the main thread, where aborts happen too: the timer is alive while not aborted.
          if (timer && timer->FOnTimer) {
            const TKVXCrossTimerEventProc proc = timer->FOnTimer;
            proc();
          }
          start = FClock->TickCount();
        });
      } catch (const std::exception& e) {
        GlobalUtilsLog()->LogError(this, e, "Cross timer handler failed");
      }
    }
    if (manual) FClock->SetWakeHandler(this, nullptr);
  }

  TKVXCrossTimer* FTimer;
  const uint32_t FInterval;
  const TKVXPtr<IKVXClock> FClock;
  const uint32_t FStart;
  std::mutex FAbortSection;
  std::condition_variable FEvent;
  bool FAborted = false;
};

TKVXCrossTimer::TKVXCrossTimer(uint32_t AInterval, bool AEnabled, TKVXCrossTimerEventProc AOnTimer,
                               TKVXPtr<IKVXClock> AClock)
    : FInterval(AInterval),
      FOnTimer(std::move(AOnTimer)),
      FEnabled(AEnabled),
      FClock(AClock ? std::move(AClock) : GlobalSystemClock()) {
  if (FEnabled) Restart();
}

TKVXCrossTimer::~TKVXCrossTimer() { Stop(); }

void TKVXCrossTimer::SetEnabled(bool AValue) {
  if (AValue == FEnabled) return;
  FEnabled = AValue;
  Restart();
}

void TKVXCrossTimer::SetInterval(uint32_t AValue) {
  FInterval = AValue;
  Restart();
}

void TKVXCrossTimer::SetOnTimer(const TKVXCrossTimerEventProc& AValue) {
  const bool changed = bool(AValue) != bool(FOnTimer);
  FOnTimer = AValue;
  if (changed) Restart();
}

void TKVXCrossTimer::Stop() {
  if (TKVXPtr<TKVXCrossTimerThread> thread = std::move(FTimerThread)) thread->Abort();
}

void TKVXCrossTimer::Restart() {
  Stop();
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  FTimerThread = MakeKVX<TKVXCrossTimerThread>(this, FInterval, FClock);
  FTimerThread->Start();
}

}  // namespace kvx
