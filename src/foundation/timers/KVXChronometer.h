#pragma once
// Elapsed milliseconds on the 32-bit tick counter. Any thread.

#include <cstdint>
#include <mutex>

#include "foundation/timers/KVXClock.h"

namespace kvx {

class IKVXChronometer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A4C6E8-1B3D-4F5A-9C7E-0A2B4C6D8E06}");
  virtual void Start() = 0;              // restarts a started chronometer
  virtual int64_t GetElapsedTime() = 0;  // 0 when not started; right across the counter's wrap
  virtual int64_t Stop() = 0;
  virtual bool IsStopped() = 0;
};

class TKVXChronometer : public TKVXInterfacedObject, public virtual IKVXChronometer {
 public:
  explicit TKVXChronometer(TKVXPtr<IKVXClock> AClock = nullptr);
  void Start() override;
  int64_t GetElapsedTime() override;
  int64_t Stop() override;
  bool IsStopped() override;

 private:
  const TKVXPtr<IKVXClock> FClock;
  std::mutex FLock;
  uint32_t FStartTime = 0;
  bool FStarted = false;
};

TKVXPtr<IKVXChronometer> NewChronometer(TKVXPtr<IKVXClock> AClock = nullptr);

}  // namespace kvx
