#pragma once
// The bindings of the client's root container: the bus, the named thread pools "Default",
// "Webservice" and "AsyncFilter", the OS tools and the config.ini model. Main thread, once, before
// anything is resolved.

#include <string>

#include "foundation/threads/KVXThreadPool.h"

namespace kvx {

void InitializeCommonFactoryBindings();

// What a pool's factory function makes: twice the processor count of threads (read when the pool
// is first resolved), named after the pool.
TKVXPtr<IKVXThreadPool> CreateNamedThreadPool(const std::string& AName);

}  // namespace kvx
