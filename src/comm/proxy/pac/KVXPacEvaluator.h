#pragma once
// Runs a proxy auto-config script: FindProxyForURL(url, host) in an embedded JavaScript engine
// with nothing but the PAC helper functions, a heap cap and a time limit. Any thread: every
// evaluation has a heap of its own.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "foundation/object/KVXInterface.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

enum class TKVXPacOutcome { poOk, poScriptError, poTimeout, poOutOfMemory };

// A host name's first IPv4 address as text, or nothing; waits at most AMaxWaitMs.
using TKVXPacResolver =
    std::function<std::optional<std::string>(const std::string& AHost, int AMaxWaitMs)>;

struct TKVXPacLimits {
  size_t MaxHeapBytes = 32 * 1024 * 1024;
  // For loading the script and the call together, name lookups and regular expressions
  // included: once it has passed they refuse (the run ends as poTimeout).
  int TimeLimitMs = 2000;
  TKVXPtr<IKVXClock> Clock;  // the system clock when empty
  // The lookups of dnsResolve, isResolvable and isInNet, given what is left of the time
  // limit; the system's resolver when empty.
  TKVXPacResolver Resolver;
};

// The system's resolver, waiting at most AMaxWaitMs (a lookup that takes longer finishes on a
// thread of its own, its answer dropped).
std::optional<std::string> SystemPacResolve(const std::string& AHost, int AMaxWaitMs);

class IKVXPacEvaluator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AE6186CF-29DE-46A0-A8D2-B920A0E5B86A}");
  // poOk with AResult set to the script's answer as text ("PROXY a:1; DIRECT").
  virtual TKVXPacOutcome FindProxyForURL(const std::string& AScript, const std::string& AURL,
                                         const std::string& AHost, std::string& AResult) = 0;
};

TKVXPtr<IKVXPacEvaluator> NewPacEvaluator(TKVXPacLimits ALimits = {});

}  // namespace kvx
