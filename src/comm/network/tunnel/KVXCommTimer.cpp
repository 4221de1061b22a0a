/*
 * Runs FOnTimer on one worker thread, started by the first enable. The thread sleeps on FWake, and
 * every change to FGeneration starts its wait over. So SetInterval and SetEnabled restart the
 * period, and the destructor sets FStopping and joins.
 */
#include "comm/network/tunnel/KVXCommTimer.h"

#include <chrono>

namespace kvx {

TKVXCommTimer::TKVXCommTimer(uint32_t AInterval, std::function<void()> AOnTimer)
    : FOnTimer(std::move(AOnTimer)), FInterval(AInterval) {}

TKVXCommTimer::~TKVXCommTimer() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    FWake.notify_all();
  }
  if (FThread.joinable()) FThread.join();
}

bool TKVXCommTimer::GetEnabled() {
  std::lock_guard lock(FLock);
  return FEnabled;
}

void TKVXCommTimer::SetInterval(uint32_t AMilliseconds) {
  std::lock_guard lock(FLock);
  FInterval = AMilliseconds;
  ++FGeneration;
  FWake.notify_all();
}

void TKVXCommTimer::SetEnabled(bool AValue) {
  std::lock_guard lock(FLock);
  if (FEnabled == AValue) return;
  FEnabled = AValue;
  ++FGeneration;
  FWake.notify_all();
  // Created only once; while disabled the thread stays alive, waiting on FWake.
  if (AValue && !FThread.joinable()) FThread = std::thread([this] { Run(); });
}

void TKVXCommTimer::Run() {
  std::unique_lock lock(FLock);
  while (!FStopping) {
    // An interval of 0 acts as stopped rather than firing without pause.
    if (!FEnabled || FInterval == 0) {
      FWake.wait(lock);
      continue;
    }
    const uint64_t generation = FGeneration;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(FInterval);
    // True means a stop or a restart woke the thread, so the period starts over with no call.
    if (FWake.wait_until(lock, due, [&] { return FStopping || FGeneration != generation; }))
      continue;
    // The lock is dropped so the procedure can call SetEnabled or SetInterval without deadlocking.
    lock.unlock();
    if (FOnTimer) FOnTimer();
    lock.lock();
  }
}

}  // namespace kvx
