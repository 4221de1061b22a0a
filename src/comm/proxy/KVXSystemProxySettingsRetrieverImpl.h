#pragma once
// The desktop's proxy decisions, cached per protocol|host|port: a cached answer makes no desktop
// call, and direct answers are cached too. Any thread.

#include <string>

#include "comm/proxy/KVXIEProxySetting.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "comm/proxy/KVXSystemProxyReader.h"

namespace kvx {

class TKVXSystemProxySettingsRetrieverFactory : public TKVXInterfacedObject,
                                                public IKVXSystemProxySettingsRetrieverFactory {
 public:
  // The cache is required ("psc"); without a reader the platform's own is used.
  explicit TKVXSystemProxySettingsRetrieverFactory(
      TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXSystemProxyReader> AReader = nullptr);
  TKVXPtr<IKVXSystemProxySettingsRetriever> CreateSystemProxySettingsRetriever() override;

 protected:
  ~TKVXSystemProxySettingsRetrieverFactory() override = default;

 private:
  TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  TKVXPtr<IKVXIEProxySetting> FIEProxySettings;
};

class TKVXSystemProxySettingsRetriever : public TKVXInterfacedObject,
                                         public IKVXSystemProxySettingsRetriever {
 public:
  // Both required ("psc", "ieps"); the cache must also answer lookups (IKVXProxySettingsRetriever).
  TKVXSystemProxySettingsRetriever(TKVXPtr<IKVXProxySettingsCache> ACache,
                                   TKVXPtr<IKVXIEProxySetting> AIEProxySettings);
  void AutoProxySettingsForURL(TKVXPtr<IKVXProxySettings>& AProxySettingsDest,
                               const std::string& AURL) override;
  void ManualProxySettingsForURL(const TKVXPtr<IKVXProxySettings>& AProxySettingsSrc,
                                 TKVXPtr<IKVXProxySettings>& AProxySettingsDest,
                                 const std::string& AURL) override;

 protected:
  ~TKVXSystemProxySettingsRetriever() override = default;

 private:
  void Lookup(const TKVXPtr<IKVXProxySettings>& ASource, TKVXPtr<IKVXProxySettings>& ADest,
              const std::string& AURL);

  TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  TKVXPtr<IKVXProxySettingsRetriever> FCacheLookup;
  TKVXPtr<IKVXIEProxySetting> FIEProxySettings;
};

}  // namespace kvx
