#pragma once
// Periodic ticks on the scheduler's workers (never on the main thread; the timer cadencer's on
// the main thread), one at a time for one cadencer. Every operation may be called from any thread.

#include <cstdint>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class TSchedulerThread;

class IKVXCadencerEvent : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A4C6E8-1B3D-4F5A-9C7E-0A2B4C6D8E01}");
  virtual void CadencerEvent() = 0;
};

class IKVXCadencer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A4C6E8-1B3D-4F5A-9C7E-0A2B4C6D8E02}");
  // Nothing happens while active: the running cadence keeps its listener and interval.
  virtual void Start(const TKVXPtr<IKVXCadencerEvent>& ACadencerEvent, uint32_t AInterval) = 0;
  // A waiting tick is cancelled; a running one finishes and is not repeated.
  virtual void AskToTerminate() = 0;
  virtual bool IsActive() = 0;
};

class IKVXCadencerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A4C6E8-1B3D-4F5A-9C7E-0A2B4C6D8E03}");
  virtual TKVXPtr<IKVXCadencer> CreateCadencer() = 0;
};

class IKVXMulticastCadencerController : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A4C6E8-1B3D-4F5A-9C7E-0A2B4C6D8E04}");
  virtual void Start(uint32_t AInterval) = 0;
  virtual void AskToTerminate() = 0;
  virtual bool IsActive() = 0;
};

// Listeners added or removed during a tick take effect from the next tick.
class IKVXMulticastCadencer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A4C6E8-1B3D-4F5A-9C7E-0A2B4C6D8E05}");
  virtual void AddListener(const TKVXPtr<IKVXCadencerEvent>& AListener) = 0;
  virtual void RemoveListener(const TKVXPtr<IKVXCadencerEvent>& AListener) = 0;
};

// AScheduler: nullptr for the process's scheduler.
TKVXPtr<IKVXCadencer> NewCadencer(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
// Ticks on the main thread (a main loop must run); the rest as above.
TKVXPtr<IKVXCadencer> NewTimerCadencer(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
TKVXPtr<IKVXCadencerFactory> NewCadencerFactory();
// Both returned objects implement IKVXMulticastCadencerController, IKVXMulticastCadencer and
// IKVXCadencerEvent. The restart cadencer keeps its listeners across AskToTerminate.
TKVXPtr<IKVXMulticastCadencer> NewMulticastCadencer(const TKVXPtr<IKVXCadencer>& ACadencer);
TKVXPtr<IKVXMulticastCadencer> NewMulticastRestartCadencer(
    TKVXPtr<TSchedulerThread> AScheduler = nullptr);

}  // namespace kvx
