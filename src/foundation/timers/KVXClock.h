#pragma once
// Time sources of the scheduler, cadencers and chronometers, so tests can step time. Any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXClock : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B5E2A7C4-3F19-4D6A-8E0B-7C1D2F4A9E01}");
  virtual int64_t Ticks() = 0;       // high-resolution stopwatch
  virtual int64_t Frequency() = 0;   // stopwatch ticks per second
  virtual uint32_t TickCount() = 0;  // milliseconds, wrapping at 2^32
  // A manual clock moves only when told; waiters then wake on its notifications, not on time.
  virtual bool IsManual() = 0;
  virtual void SetWakeHandler(const void* AKey,
                              std::function<void()> AHandler) = 0;  // empty removes
};

TKVXPtr<IKVXClock> GlobalSystemClock();

// A clock that moves only by Advance; wake handlers are told after each move.
class TKVXManualClock : public TKVXInterfacedObject, public virtual IKVXClock {
 public:
  explicit TKVXManualClock(uint32_t AStartTickCount = 0) : FTickBase(AStartTickCount) {}
  int64_t Ticks() override;
  int64_t Frequency() override { return 1000000; }  // microseconds
  uint32_t TickCount() override;
  bool IsManual() override { return true; }
  void SetWakeHandler(const void* AKey, std::function<void()> AHandler) override;
  void Advance(uint32_t AMilliseconds);
  void AdvanceMicroseconds(int64_t AMicroseconds);

 private:
  std::mutex FLock;
  int64_t FMicroseconds = 0;
  const uint32_t FTickBase;
  std::map<const void*, std::function<void()>> FHandlers;
};

}  // namespace kvx
