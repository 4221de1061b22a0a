#pragma once
// The order of proxy choices for one URL: desktop settings, the configured script, the
// configured proxy, or direct. Any thread: each decision works on a snapshot of the settings.

#include <string>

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

class TKVXProxySettingsRetriever : public TKVXInterfacedObject, public IKVXProxySettingsRetriever {
 public:
  // Both required ("ps", "hpsh").
  TKVXProxySettingsRetriever(TKVXPtr<IKVXProxySettings> AProxySettings,
                             TKVXPtr<IKVXSystemProxySettingsRetriever> ASystemRetriever);
  // Never nullptr: inactive means a direct connection.
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override;

 protected:
  ~TKVXProxySettingsRetriever() override = default;

 private:
  TKVXPtr<IKVXProxySettings> FProxySettings;
  TKVXPtr<IKVXSystemProxySettingsRetriever> FSystemProxySettingsRetriever;
};

}  // namespace kvx
