#pragma once
// The current user's proxy configuration from the conventional variables: http_proxy,
// https_proxy, all_proxy and no_proxy (each also in upper case; lower case wins). Any thread.

#include <functional>
#include <optional>
#include <string>

#include "comm/proxy/KVXSystemProxyReader.h"

namespace kvx {

// The value of a variable, or nothing when it is not set.
using TKVXEnvironmentReader = std::function<std::optional<std::string>(const char* AName)>;
TKVXEnvironmentReader ProcessEnvironment();

// With only all_proxy the list is one entry for every protocol; otherwise it has entries for
// http and ws (http_proxy, else all_proxy) and https and wss (https_proxy, else all_proxy).
// No usable proxy variable means auto-detection. User parts of the values are dropped unread.
TKVXCurrentUserProxyConfig ProxyConfigFromEnvironment(const TKVXEnvironmentReader& AEnvironment);

}  // namespace kvx
