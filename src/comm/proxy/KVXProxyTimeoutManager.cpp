/*
 * Measures one request's round trip on the injected clock and turns it into the response time-out.
 * SendingRequest stamps the tick count and GotResponse reads it only while a measurement is
 * pending. SetClock drops a pending measurement, so ticks from two clocks are never subtracted.
 */
#include "comm/proxy/KVXProxyTimeoutManager.h"

#include <algorithm>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXProxyTimeoutManager::TKVXProxyTimeoutManager(TKVXPtr<IKVXClock> AClock)
    : FClock(AClock ? std::move(AClock) : GlobalSystemClock()) {}

void TKVXProxyTimeoutManager::SetClock(TKVXPtr<IKVXClock> AClock) {
  FClock = AClock ? std::move(AClock) : GlobalSystemClock();
  FPending = false;
}

void TKVXProxyTimeoutManager::SendingRequest() {
  UtilsLogDebug(this, "%s", "TKVXProxyTimeoutManager.SendingRequest init count");
  FRequestTime = FClock->TickCount();
  FPending = true;
}

void TKVXProxyTimeoutManager::GotResponse() {
  if (!FPending) return;
  const int elapsed = int(FClock->TickCount() - FRequestTime);
  UtilsLogDebug(this, "TKVXProxyTimeoutManager.GotResponse in: %d ms", elapsed);
  // A 600 ms round trip gives max(1200, 1750) = 1750; a 1200 ms one gives 2400.
  FResponseTimeOut = std::max(2 * elapsed, 1750);
  FRequestTime = 0;
  FPending = false;
}

}  // namespace kvx
