/*
 * Measures elapsed milliseconds on a clock's 32-bit tick counter, using the process's system clock
 * when none is given. Start records a tick, GetElapsedTime subtracts from it, and Stop returns
 * that value and clears the state, each under one mutex.
 */
#include "foundation/timers/KVXChronometer.h"

namespace kvx {

TKVXChronometer::TKVXChronometer(TKVXPtr<IKVXClock> AClock)
    : FClock(AClock ? std::move(AClock) : GlobalSystemClock()) {}

void TKVXChronometer::Start() {
  std::lock_guard lock(FLock);
  FStarted = true;
  FStartTime = FClock->TickCount();
}

int64_t TKVXChronometer::GetElapsedTime() {
  std::lock_guard lock(FLock);
  if (!FStarted) return 0;
  // The unsigned subtraction stays right across the wrap: a start of 0xFFFFFFF0 and a current
  // count of 0x10 give 0x20, which is 32 ms.
  return int64_t(uint32_t(FClock->TickCount() - FStartTime));  // modulo 2^32
}

int64_t TKVXChronometer::Stop() {
  // The elapsed time is read before the lock is taken, because GetElapsedTime locks the same
  // non-recursive mutex and would deadlock.
  const int64_t elapsed = GetElapsedTime();
  std::lock_guard lock(FLock);
  FStartTime = 0;
  FStarted = false;
  return elapsed;
}

bool TKVXChronometer::IsStopped() {
  std::lock_guard lock(FLock);
  return !FStarted;
}

TKVXPtr<IKVXChronometer> NewChronometer(TKVXPtr<IKVXClock> AClock) {
  return MakeKVX<TKVXChronometer>(std::move(AClock));
}

}  // namespace kvx
