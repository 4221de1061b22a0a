#pragma once
// A timer that needs no window and no loop of its own: a private thread waits the interval and
// hands each tick to the main thread, waiting for it; the handler always runs there. Restarting
// replaces the thread; an abort never joins it (a tick waiting for the main thread would
// deadlock) and leaves a tick already queued calling nothing. Create, change and drop the timer
// on the main thread.

#include <cstdint>
#include <functional>

#include "foundation/object/KVXFinalizable.h"
#include "foundation/object/KVXMethod2Intf.h"
#include "foundation/timers/KVXCadencer.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

using TKVXCrossTimerEventProc = std::function<void()>;

class IKVXCrossTimer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F3AC4A4F-7E2C-418E-9127-DB21D38FA06A}");
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool AValue) = 0;
  virtual uint32_t GetInterval() = 0;
  virtual void SetInterval(uint32_t AValue) = 0;
  virtual TKVXCrossTimerEventProc GetOnTimer() = 0;
  virtual void SetOnTimer(const TKVXCrossTimerEventProc& AValue) = 0;
};

class TKVXCrossTimerThread;

class TKVXCrossTimer : public TKVXInterfacedObject,
                       public virtual IKVXCrossTimer,
                       public virtual IKVXFinalizable {
 public:
  // AClock nullptr: the system clock; a manual clock makes the waits follow its steps.
  TKVXCrossTimer(uint32_t AInterval, bool AEnabled, TKVXCrossTimerEventProc AOnTimer,
                 TKVXPtr<IKVXClock> AClock = nullptr);
  ~TKVXCrossTimer() override;

  bool GetEnabled() override { return FEnabled; }
  // Restarts only when the value changes.
  void SetEnabled(bool AValue) override;
  uint32_t GetInterval() override { return FInterval; }
  // Always restarts; 0 stops.
  void SetInterval(uint32_t AValue) override;
  TKVXCrossTimerEventProc GetOnTimer() override { return FOnTimer; }
  // Restarts when the handler comes or goes.
  void SetOnTimer(const TKVXCrossTimerEventProc& AValue) override;
  void Finalize() override { Stop(); }
  bool Running() const { return bool(FTimerThread); }

 private:
  friend class TKVXCrossTimerThread;
  void Restart();
  void Stop();

  uint32_t FInterval;
  TKVXCrossTimerEventProc FOnTimer;
  bool FEnabled;
  TKVXPtr<TKVXCrossTimerThread> FTimerThread;
  TKVXPtr<IKVXClock> FClock;
};

// An object method as a cadencer event; the adapter holds a counted object.
class TMethod2CadencerEvent : public TKVXMethod2Intf, public virtual IKVXCadencerEvent {
 public:
  TMethod2CadencerEvent(TKVXPtr<IKVXInterface> ARef, std::function<void()> AMethod)
      : TKVXMethod2Intf(std::move(ARef)), FMethod(std::move(AMethod)) {}
  void CadencerEvent() override {
    if (FMethod) FMethod();
  }

 private:
  std::function<void()> FMethod;
};

template <class T>
TKVXPtr<IKVXCadencerEvent> CreateMethodCadencerEvent(T* AObject, void (T::*AMethod)()) {
  return MakeKVX<TMethod2CadencerEvent>(MethodObjectRef(AObject),
                                        [AObject, AMethod] { (AObject->*AMethod)(); });
}

}  // namespace kvx
