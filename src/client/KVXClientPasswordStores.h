#pragma once
// Connects the configuration's password seams to the real password store. Main thread, during
// the single-threaded start.

namespace kvx {

// Proxy settings protect their passwords through TKVXSecurePasswordStore from now on.
void InstallClientPasswordStores();

}  // namespace kvx
