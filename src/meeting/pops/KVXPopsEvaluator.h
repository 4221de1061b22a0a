#pragma once
// The choice of a point of presence: the server's list of POPs, each pinged over HTTPS at once,
// the reachable ones with their times reported back to the server. One per process. Main thread,
// but for the waits, which are for other threads.

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXPopsEvaluator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E47B2C90-5A1D-4F38-B6C4-0D9E3A7F1B25}");
  virtual std::string GetPreferredPop() = 0;
  virtual void UpdatePops() = 0;
  // Not on the main thread: blocks until the current update completed.
  virtual void WaitForUpdatePopsCompletion() = 0;
  // The same within ATimeoutMs; true when the update completed.
  virtual bool WaitForUpdatePopsCompletion(uint32_t ATimeoutMs) = 0;
  // AMeetingPop when it is reachable or nothing is known to be; else the preferred POP.
  virtual std::string GetReachablePop(const std::string& AMeetingPop) = 0;
};

}  // namespace kvx
