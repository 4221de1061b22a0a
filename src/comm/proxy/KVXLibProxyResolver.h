#pragma once
// Automatic proxy discovery through libproxy: desktop settings, WPAD and PAC where its plugins
// allow. Any thread (libproxy's factory is thread-safe); a lookup may block for seconds.

#include <string>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXAutoProxyResolver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C1476C2C-FB95-4F7C-9742-6378DE1F5E7B}");
  // The proxies to try for AURL, best first, as URLs ("http://host:port", "direct://", …);
  // false when the lookup failed altogether.
  virtual bool GetProxies(const std::string& AURL, std::vector<std::string>& AProxies) = 0;
};

// One libproxy factory for the process's lookups; nullptr when libproxy cannot start.
TKVXPtr<IKVXAutoProxyResolver> NewLibProxyResolver();

}  // namespace kvx
