/*
 * Provides two clocks. One is a process-wide clock backed by std::chrono::steady_clock. The other
 * is a manual clock whose time moves only through Advance or AdvanceMicroseconds. After each move,
 * the manual clock calls every registered wake handler so that waiters can recheck their due times
 * instead of sleeping on real time.
 */
#include "foundation/timers/KVXClock.h"

#include <chrono>
#include <vector>

namespace kvx {
namespace {

class TKVXSystemClock : public TKVXInterfacedObject, public virtual IKVXClock {
 public:
  int64_t Ticks() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t Frequency() override { return 1000000000; }
  // Steady-clock milliseconds truncated to 32 bits, so the count wraps about every 49.7 days.
  uint32_t TickCount() override {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
  bool IsManual() override { return false; }
  void SetWakeHandler(const void*, std::function<void()>) override {}
};

}  // namespace

TKVXPtr<IKVXClock> GlobalSystemClock() {
  // The function-local static is built once with thread-safe initialization, and every caller
  // shares that one clock.
  static TKVXPtr<IKVXClock> clock = MakeKVX<TKVXSystemClock>();
  return clock;
}

int64_t TKVXManualClock::Ticks() {
  std::lock_guard lock(FLock);
  return FMicroseconds;
}

uint32_t TKVXManualClock::TickCount() {
  std::lock_guard lock(FLock);
  // Milliseconds moved since creation are added to the starting count, then truncated. A start of
  // 0xFFFFFFFF plus 2000 microseconds gives 1.
  return uint32_t(FTickBase + uint64_t(FMicroseconds / 1000));
}

void TKVXManualClock::SetWakeHandler(const void* AKey, std::function<void()> AHandler) {
  std::lock_guard lock(FLock);
  if (AHandler)
    FHandlers[AKey] = std::move(AHandler);
  else
    FHandlers.erase(AKey);
}

void TKVXManualClock::Advance(uint32_t AMilliseconds) {
  AdvanceMicroseconds(int64_t(AMilliseconds) * 1000);
}

void TKVXManualClock::AdvanceMicroseconds(int64_t AMicroseconds) {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(FLock);
    FMicroseconds += AMicroseconds;
    // Handlers are copied under the lock and called after it is released. A handler may therefore
    // call back into the clock without deadlocking on its non-recursive mutex.
    for (auto& [key, h] : FHandlers) handlers.push_back(h);
  }
  for (auto& h : handlers) h();
}

}  // namespace kvx
