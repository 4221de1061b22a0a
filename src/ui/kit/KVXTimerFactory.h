#pragma once
// Where the kit's main-thread timers come from: cross timers in the program, timers the test
// fires in tests. Main thread.

#include "ui/kit/KVXCrossTimer.h"

namespace kvx {

class IKVXTimerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7D2E4F61-8A3B-4C95-B0D1-3E5F7A9C1B01}");
  virtual TKVXPtr<IKVXCrossTimer> CreateTimer(uint32_t AInterval, bool AEnabled,
                                              TKVXCrossTimerEventProc AOnTimer) = 0;
};

// The cross-timer factory.
TKVXPtr<IKVXTimerFactory> CrossTimerFactory();

}  // namespace kvx
