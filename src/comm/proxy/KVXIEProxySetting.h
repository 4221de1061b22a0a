#pragma once
// The desktop proxy settings of the current user, and the decision for one URL from a settings
// object (auto-detection, auto-config script, manual proxy, bypass list). Any thread.

#include <string>

#include "config/legacy/KVXProxySettings.h"

namespace kvx {

class IKVXIEProxySetting : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{ED643016-9972-4708-BC54-48EA714FCDF9}");
  // The proxy for AURL (not empty, "u") as AProxySettings decide it; empty and 0 for direct.
  virtual void GetHTTPProxySettings(const TKVXPtr<IKVXProxySettings>& AProxySettings,
                                    const std::string& AURL, std::string& AProxyServer,
                                    int& AProxyPort) = 0;
  // The same with the current user's desktop configuration.
  virtual void GetHTTPProxySettingsFromIE(const std::string& AURL, std::string& AProxyServer,
                                          int& AProxyPort) = 0;
  // The current user's desktop configuration as a settings object (Active when usable).
  virtual TKVXPtr<IKVXProxySettings> GetProxyConfigFromIE(const std::string& AURL) = 0;
};

}  // namespace kvx
