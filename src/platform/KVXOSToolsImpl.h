#pragma once
// The OS tools on Linux: sleep, resume and lock from logind over the system bus, keep-screen-on
// through the freedesktop screen-saver inhibition on the session bus, host name and standard
// descriptors. Without a bus there are no events and no inhibition, logged once per bus.
// Main thread; system events reach the observers through the main loop.

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/os/KVXOSTools.h"

struct sd_bus;

namespace kvx {

struct TKVXOSToolsOptions {
  std::string SystemBusAddress;    // logind; empty: the system bus
  std::string SessionBusAddress;   // screen saver; empty: the user's session bus
  TKVXPtr<IKVXMainLoop> MainLoop;  // where observers are called; empty: GlobalMainLoop()
};

class TKVXOSTools : public TKVXInterfacedObject, public IKVXOSTools {
 public:
  explicit TKVXOSTools(TKVXOSToolsOptions AOptions = {});
  ~TKVXOSTools() override;

  std::string PlatformName() override;
  std::string GetSystemId() override;
  void RegisterSysEvents(const TKVXPtr<IKVXObserver>& ASysObserver) override;
  void UnRegisterSysEvents(const TKVXPtr<IKVXObserver>& ASysObserver) override;
  void EnableKeepScreenOn() override;
  void DisableKeepScreenOn() override;
  bool IsCapsLockOn() override;
  bool TouchScreenEnabled() override;
  void GetStandardOutputs(TKVXHandle& AOutput, TKVXHandle& AError) override;
  TKVXHandle GetStandardInput() override;

  // Whether the system-event watcher runs (the process has one while observers are registered).
  static bool SleepNotificationActive();

 private:
  void StartSleepNotification();
  void StopSleepNotification();

  TKVXOSToolsOptions FOptions;
  std::mutex FScreenLock;
  sd_bus* FSessionBus = nullptr;  // held while the inhibition is: closing it ends the inhibition
  uint32_t FInhibitCookie = 0;
  bool FInhibited = false;
};

}  // namespace kvx
