/*
 * Declares the cadencers. TKVXCadencer owns one chrono at a time behind its lock, and
 * TKVXTimerCadencer only changes its options. TKVXMulticastCadencer guards its inner cadencer and
 * its listener list with separate locks, so a tick can copy the listeners while the cadencer is
 * read or replaced.
 */
#pragma once
// Cadencers over the scheduler. Threads: see KVXCadencer.h.

#include <mutex>
#include <vector>

#include "foundation/timers/KVXCadencer.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

class TKVXCadencer : public TKVXInterfacedObject, public virtual IKVXCadencer {
 public:
  explicit TKVXCadencer(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  ~TKVXCadencer() override;
  void Start(const TKVXPtr<IKVXCadencerEvent>& ACadencerEvent, uint32_t AInterval) override;
  void AskToTerminate() override;
  bool IsActive() override;

 private:
  // Null means the process scheduler, looked up at each Start.
  const TKVXPtr<TSchedulerThread> FScheduler;
  std::mutex FLock;
  // Empty before the first Start and again after AskToTerminate; IsActive is false in both cases.
  TKVXChronoTrigger::TChrono FChrono;

 protected:
  TKVXCadencer(TKVXPtr<TSchedulerThread> AScheduler, TKVXChronoTrigger::TOptions AOptions);

 private:
  // Repeating by default; the protected constructor lets TKVXTimerCadencer add MainThread.
  const TKVXChronoTrigger::TOptions FOptions;
};

// Ticks on the main thread instead of the scheduler's workers.
class TKVXTimerCadencer : public TKVXCadencer {
 public:
  explicit TKVXTimerCadencer(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
};

class TKVXCadencerFactory : public TKVXInterfacedObject, public virtual IKVXCadencerFactory {
 public:
  TKVXPtr<IKVXCadencer> CreateCadencer() override { return NewCadencer(); }
};

class TKVXMulticastCadencer : public TKVXInterfacedObject,
                              public virtual IKVXCadencerEvent,
                              public virtual IKVXMulticastCadencerController,
                              public virtual IKVXMulticastCadencer {
 public:
  explicit TKVXMulticastCadencer(TKVXPtr<IKVXCadencer> ACadencer);
  ~TKVXMulticastCadencer() override;
  void AddListener(const TKVXPtr<IKVXCadencerEvent>& AListener) override;
  void RemoveListener(const TKVXPtr<IKVXCadencerEvent>& AListener) override;
  void Start(uint32_t AInterval) override;
  void AskToTerminate() override;
  bool IsActive() override;
  void CadencerEvent() override;

 protected:
  TKVXPtr<IKVXCadencer> Cadencer();

  std::mutex FCadencerLock;
  // Guarded by FCadencerLock because TKVXMulticastRestartCadencer replaces it; read it through
  // Cadencer().
  TKVXPtr<IKVXCadencer> FCadencer;
  std::mutex FListenersLock;
  std::vector<TKVXPtr<IKVXCadencerEvent>> FListeners;
};

// The underlying cadencer is replaced at each AskToTerminate; the listeners stay.
class TKVXMulticastRestartCadencer : public TKVXMulticastCadencer {
 public:
  explicit TKVXMulticastRestartCadencer(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  void AskToTerminate() override;

 private:
  // Each replacement cadencer is built on this scheduler.
  const TKVXPtr<TSchedulerThread> FScheduler;
};

}  // namespace kvx
