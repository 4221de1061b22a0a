#pragma once
// Which proxy serves a URL: the configured settings combined with the desktop's (proxy
// variables, libproxy, proxy auto-config scripts). Any thread: a lookup blocks its caller while
// the desktop is asked (seconds at worst) and is remembered per protocol|host|port.
//
// An HTTP client asks the context object "ProxySettingsRetrieverFactory" for a retriever once
// and then calls ProxySettingsForURL per request. The answer is never nullptr: an inactive
// result means a direct connection; an active one carries Proxy, Port and the configured
// Login and Password.

#include <string>

#include "config/legacy/KVXProxySettings.h"

namespace kvx {

// The application-context name under which start-up registers the factory.
inline constexpr char CProxySettingsRetrieverFactoryName[] = "ProxySettingsRetrieverFactory";

class IKVXProxySettingsRetrieverFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F13E658A-A524-4299-A19D-5668209BB9B3}");
  // A new retriever over the factory's configured settings and desktop retriever.
  virtual TKVXPtr<IKVXProxySettingsRetriever> CreateProxySettingsRetriever() = 0;
};

// The desktop's answer for one URL, cached per target. AProxySettingsDest must hold an object
// on entry ("psd", "psd2"); it may come back replaced by the cached one for the target.
class IKVXSystemProxySettingsRetriever : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{BB7D7C07-5B56-480C-84A5-DD2EA5764CAC}");
  // From the desktop's own configuration (origin "IE" in the log line).
  virtual void AutoProxySettingsForURL(TKVXPtr<IKVXProxySettings>& AProxySettingsDest,
                                       const std::string& AURL) = 0;
  // From AProxySettingsSrc, whose auto-config script or proxy applies (origin "settings").
  virtual void ManualProxySettingsForURL(const TKVXPtr<IKVXProxySettings>& AProxySettingsSrc,
                                         TKVXPtr<IKVXProxySettings>& AProxySettingsDest,
                                         const std::string& AURL) = 0;
};

class IKVXSystemProxySettingsRetrieverFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D52322C1-E3B6-4FBB-A054-82131E9344A7}");
  // All retrievers of one factory share its cache and its reader of the desktop settings.
  virtual TKVXPtr<IKVXSystemProxySettingsRetriever> CreateSystemProxySettingsRetriever() = 0;
};

// The factory start-up registers: over the configured settings and the process's cache
// ("proxySettingsCache"), with the desktop reader of this platform. Both are required.
TKVXPtr<IKVXProxySettingsRetrieverFactory> MakeProxySettingsRetrieverFactory(
    const TKVXPtr<IKVXProxySettings>& AProxySettings,
    const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache);

}  // namespace kvx
