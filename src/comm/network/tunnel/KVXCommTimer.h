#pragma once
// A timer with a thread of its own: while enabled, the procedure runs on that thread every
// interval. Changes from any thread, the procedure's included; they never wait for a procedure
// that is running (which may thus end after a disable: the procedure checks its own state).
// The destructor waits for the thread and must not run inside the procedure.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kvx {

class TKVXCommTimer {
 public:
  TKVXCommTimer(uint32_t AInterval, std::function<void()> AOnTimer);
  ~TKVXCommTimer();
  TKVXCommTimer(const TKVXCommTimer&) = delete;
  TKVXCommTimer& operator=(const TKVXCommTimer&) = delete;

  // A change restarts the period.
  void SetInterval(uint32_t AMilliseconds);
  // Enabling starts a new period.
  void SetEnabled(bool AValue);
  bool GetEnabled();

 private:
  void Run();

  std::mutex FLock;
  std::condition_variable FWake;
  const std::function<void()> FOnTimer;
  uint32_t FInterval;
  bool FEnabled = false;
  bool FStopping = false;
  uint64_t FGeneration = 0;  // changes with every restart
  std::thread FThread;
};

}  // namespace kvx
