#pragma once
// Runs a proxy auto-config script: FindProxyForURL(url, host) in an embedded JavaScript engine
// with nothing but the PAC helper functions, a heap cap and a time limit. Any thread: every
// evaluation has a heap of its own.

#include <cstddef>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

enum class TKVXPacOutcome { poOk, poScriptError, poTimeout, poOutOfMemory };

struct TKVXPacLimits {
  size_t MaxHeapBytes = 32 * 1024 * 1024;
  int TimeLimitMs = 2000;    // for loading the script and the call together
  TKVXPtr<IKVXClock> Clock;  // the system clock when empty
};

class IKVXPacEvaluator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AE6186CF-29DE-46A0-A8D2-B920A0E5B86A}");
  // poOk with AResult set to the script's answer as text ("PROXY a:1; DIRECT").
  virtual TKVXPacOutcome FindProxyForURL(const std::string& AScript, const std::string& AURL,
                                         const std::string& AHost, std::string& AResult) = 0;
};

TKVXPtr<IKVXPacEvaluator> NewPacEvaluator(TKVXPacLimits ALimits = {});

}  // namespace kvx
