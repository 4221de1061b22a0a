#pragma once
// The order of proxy choices for one URL: desktop settings, the configured script, the
// configured proxy, or direct. Any thread: each decision works on a snapshot of the settings.

#include <string>

#include "comm/proxy/KVXProxyManager.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"

namespace kvx {

class TKVXProxySettingsRetrieverFactory : public TKVXInterfacedObject,
                                          public IKVXProxySettingsRetrieverFactory {
 public:
  // Both required ("cps", "chpsh").
  TKVXProxySettingsRetrieverFactory(TKVXPtr<IKVXProxySettings> AProxySettings,
                                    TKVXPtr<IKVXSystemProxySettingsRetriever> ASystemRetriever);
  TKVXPtr<IKVXProxySettingsRetriever> CreateProxySettingsRetriever() override;

 protected:
  ~TKVXProxySettingsRetrieverFactory() override = default;

 private:
  TKVXPtr<IKVXProxySettings> FProxySettings;
  TKVXPtr<IKVXSystemProxySettingsRetriever> FSystemProxySettingsRetriever;
};

// Also keeps the proxy credentials a user typed at a proxy manager's prompt, in the configured
// settings: the next answer carries them, so the next connection does not ask again.
class TKVXProxySettingsRetriever : public TKVXInterfacedObject,
                                   public IKVXProxySettingsRetriever,
                                   public IKVXProxyManagerSaveSettings {
 public:
  // Both required ("ps", "hpsh").
  TKVXProxySettingsRetriever(TKVXPtr<IKVXProxySettings> AProxySettings,
                             TKVXPtr<IKVXSystemProxySettingsRetriever> ASystemRetriever);
  // Never nullptr: inactive means a direct connection.
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override;
  void SaveSettings(const std::string& ALogin, const TKVXSecureString& APassword) override;

 protected:
  ~TKVXProxySettingsRetriever() override = default;

 private:
  TKVXPtr<IKVXProxySettings> FProxySettings;
  TKVXPtr<IKVXSystemProxySettingsRetriever> FSystemProxySettingsRetriever;
};

}  // namespace kvx
