/*
 * TKVXCadencer turns one chrono into a start/stop ticker. Start builds a job whose proc calls the
 * listener and adds it to a scheduler; AskToTerminate takes the chrono out under the lock and
 * stops it. TKVXMulticastCadencer registers itself as the listener of an inner cadencer and passes
 * each tick on to its own listener list. The restart variant swaps in a fresh inner cadencer at
 * each stop, so it can be started again with the same listeners.
 */
#include "foundation/timers/KVXCadencerImpl.h"

#include <algorithm>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXCadencer::TKVXCadencer(TKVXPtr<TSchedulerThread> AScheduler)
    : TKVXCadencer(std::move(AScheduler),
                   TKVXChronoTrigger::Opt(TKVXChronoTrigger::TOption::Repeating)) {}

TKVXCadencer::TKVXCadencer(TKVXPtr<TSchedulerThread> AScheduler,
                           TKVXChronoTrigger::TOptions AOptions)
    : FScheduler(std::move(AScheduler)), FOptions(AOptions) {}

TKVXTimerCadencer::TKVXTimerCadencer(TKVXPtr<TSchedulerThread> AScheduler)
    : TKVXCadencer(std::move(AScheduler),
                   TKVXChronoTrigger::Opt(TKVXChronoTrigger::TOption::MainThread) |
                       TKVXChronoTrigger::Opt(TKVXChronoTrigger::TOption::Repeating)) {}

TKVXCadencer::~TKVXCadencer() { AskToTerminate(); }

void TKVXCadencer::Start(const TKVXPtr<IKVXCadencerEvent>& ACadencerEvent, uint32_t AInterval) {
  std::lock_guard lock(FLock);
  // A second Start while a job is active keeps the first listener and interval.
  if (FChrono.IsActive()) return;
  // The closure owns this reference, so the listener lives as long as the job does.
  TKVXPtr<IKVXCadencerEvent> event = ACadencerEvent;
  auto infos = TKVXChronoTrigger::TChronoInfos::Create(
      [event] {
        if (event) event->CadencerEvent();
      },
      AInterval, FOptions);
  FChrono = TKVXChronoTrigger::TChrono::Start(infos, FScheduler);
}

void TKVXCadencer::AskToTerminate() {
  TKVXChronoTrigger::TChrono old;
  {
    std::lock_guard lock(FLock);
    // After the swap, IsActive answers false at once. The old chrono is stopped and cleared only
    // after FLock is released.
    std::swap(old, FChrono);
  }
  old.Stop();
  old.Clear();
}

bool TKVXCadencer::IsActive() {
  std::lock_guard lock(FLock);
  return FChrono.IsActive();
}

TKVXMulticastCadencer::TKVXMulticastCadencer(TKVXPtr<IKVXCadencer> ACadencer)
    : FCadencer(std::move(ACadencer)) {
  KVX_ASSERT(FCadencer, "c");
}

TKVXMulticastCadencer::~TKVXMulticastCadencer() {
  if (FCadencer) FCadencer->AskToTerminate();
}

TKVXPtr<IKVXCadencer> TKVXMulticastCadencer::Cadencer() {
  std::lock_guard lock(FCadencerLock);
  return FCadencer;
}

void TKVXMulticastCadencer::AddListener(const TKVXPtr<IKVXCadencerEvent>& AListener) {
  std::lock_guard lock(FListenersLock);
  if (std::find(FListeners.begin(), FListeners.end(), AListener) == FListeners.end())
    FListeners.push_back(AListener);
}

void TKVXMulticastCadencer::RemoveListener(const TKVXPtr<IKVXCadencerEvent>& AListener) {
  TKVXPtr<IKVXCadencerEvent> removed;
  // removed is declared before the guard, so it is destroyed after the unlock. The listener's last
  // release therefore runs outside FListenersLock.
  std::lock_guard lock(FListenersLock);
  auto it = std::find(FListeners.begin(), FListeners.end(), AListener);
  if (it != FListeners.end()) {
    removed = std::move(*it);
    FListeners.erase(it);
  }
}

void TKVXMulticastCadencer::Start(uint32_t AInterval) {
  // The cadencer's job holds this object only while it ticks.
  Cadencer()->Start(TKVXPtr<IKVXCadencerEvent>(this), AInterval);
}

void TKVXMulticastCadencer::AskToTerminate() {
  std::vector<TKVXPtr<IKVXCadencerEvent>> old;
  {
    std::lock_guard lock(FListenersLock);
    // The old listeners are released when old leaves scope. That happens after the inner cadencer
    // is stopped and outside the lock.
    old.swap(FListeners);
  }
  Cadencer()->AskToTerminate();
}

bool TKVXMulticastCadencer::IsActive() { return Cadencer()->IsActive(); }

void TKVXMulticastCadencer::CadencerEvent() {
  std::vector<TKVXPtr<IKVXCadencerEvent>> copy;
  {
    std::lock_guard lock(FListenersLock);
    // Ticking a copy lets a listener call AddListener or RemoveListener without blocking on
    // FListenersLock.
    copy = FListeners;
  }
  // A listener that raises is logged; the others are still told.
  for (auto& l : copy) {
    try {
      l->CadencerEvent();
    } catch (const std::exception& e) {
      // Exceptions not derived from std::exception leave this loop; the scheduler's job closure
      // logs those.
      GlobalUtilsLog()->LogError(this, e, "");
    }
  }
}

TKVXMulticastRestartCadencer::TKVXMulticastRestartCadencer(TKVXPtr<TSchedulerThread> AScheduler)
    : TKVXMulticastCadencer(MakeKVX<TKVXCadencer>(AScheduler)), FScheduler(AScheduler) {}

void TKVXMulticastRestartCadencer::AskToTerminate() {
  TKVXPtr<IKVXCadencer> old;
  {
    std::lock_guard lock(FCadencerLock);
    old = FCadencer;
    // Cadencer() reads FCadencer under this same lock, so Start and IsActive see either the old
    // cadencer or the new, still idle one.
    FCadencer = MakeKVX<TKVXCadencer>(FScheduler);
  }
  old->AskToTerminate();
}

TKVXPtr<IKVXCadencer> NewCadencer(TKVXPtr<TSchedulerThread> AScheduler) {
  return MakeKVX<TKVXCadencer>(std::move(AScheduler));
}
TKVXPtr<IKVXCadencer> NewTimerCadencer(TKVXPtr<TSchedulerThread> AScheduler) {
  return MakeKVX<TKVXTimerCadencer>(std::move(AScheduler));
}
TKVXPtr<IKVXCadencerFactory> NewCadencerFactory() { return MakeKVX<TKVXCadencerFactory>(); }
TKVXPtr<IKVXMulticastCadencer> NewMulticastCadencer(const TKVXPtr<IKVXCadencer>& ACadencer) {
  return MakeKVX<TKVXMulticastCadencer>(ACadencer);
}
TKVXPtr<IKVXMulticastCadencer> NewMulticastRestartCadencer(TKVXPtr<TSchedulerThread> AScheduler) {
  return MakeKVX<TKVXMulticastRestartCadencer>(std::move(AScheduler));
}

}  // namespace kvx
