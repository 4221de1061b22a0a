#pragma once
// The proxy manager's response time-out, adapted to the measured round trip: twice the last
// round trip of a GET answered 200, at least 1750 ms; 35000 ms until one was measured.
// Used by the thread of its manager.

#include <cstdint>

#include "foundation/timers/KVXClock.h"

namespace kvx {

class TKVXProxyTimeoutManager {
 public:
  explicit TKVXProxyTimeoutManager(TKVXPtr<IKVXClock> AClock = nullptr);
  void SendingRequest();
  void GotResponse();
  int GetResponseTimeOut() const { return FResponseTimeOut > 0 ? FResponseTimeOut : 35000; }
  void SetResponseTimeOut(int AValue) { FResponseTimeOut = AValue; }
  void SetClock(TKVXPtr<IKVXClock> AClock);

 private:
  TKVXPtr<IKVXClock> FClock;
  uint32_t FRequestTime = 0;  // tick count when the measured request left
  bool FPending = false;      // a request is being measured
  int FResponseTimeOut = 0;
};

}  // namespace kvx
