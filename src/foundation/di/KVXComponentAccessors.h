#pragma once
// Accessors of the process's bus and OS tools, resolved from the root container, and the
// platform family text. Any thread.

#include <string>

#include "foundation/mainthread/KVXBus.h"
#include "foundation/os/KVXOSTools.h"

namespace kvx {

// The bus bound in the root container (a singleton).
TKVXPtr<IKVXBus> GetBus();
// New OS tools from the root container at each call.
TKVXPtr<IKVXOSTools> ResolveOSToolsDefault();
// The OS tools resolved on first use and kept; a failed resolution is tried again next time.
TKVXPtr<IKVXOSTools> GetOSTools();
// Drops the kept OS tools (the end of their unit's life).
void ReleaseOSTools();
// The platform family the client announces to the servers: "Windows32".
std::string GetPlatformFamilyName();

}  // namespace kvx
