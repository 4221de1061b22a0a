/*
 * Builds retrievers that share one settings cache and one desktop-setting object. Both public
 * lookups go through Lookup. A cached entry is handed back unchanged. Otherwise the server and
 * port come from the given settings (manual) or from the desktop (auto). They are written into the
 * caller's destination object, which is then added to the cache under the URL and logged.
 */
#include "comm/proxy/KVXSystemProxySettingsRetrieverImpl.h"

#include "comm/proxy/KVXIEProxySettingImpl.h"
#include "comm/proxy/KVXProxyListText.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXSystemProxySettingsRetrieverFactory::TKVXSystemProxySettingsRetrieverFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXSystemProxyReader> AReader)
    : FProxySettingsCache(std::move(ACache)) {
  KVX_ASSERT(FProxySettingsCache, "psc");
  // Created once per factory, so every retriever this factory makes shares the same object and
  // reader.
  FIEProxySettings = MakeKVX<TKVXIEProxySetting>(std::move(AReader));
}

TKVXPtr<IKVXSystemProxySettingsRetriever>
TKVXSystemProxySettingsRetrieverFactory::CreateSystemProxySettingsRetriever() {
  return MakeKVX<TKVXSystemProxySettingsRetriever>(FProxySettingsCache, FIEProxySettings);
}

TKVXSystemProxySettingsRetriever::TKVXSystemProxySettingsRetriever(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXIEProxySetting> AIEProxySettings)
    : FProxySettingsCache(std::move(ACache)), FIEProxySettings(std::move(AIEProxySettings)) {
  KVX_ASSERT(FProxySettingsCache, "psc");
  KVX_ASSERT(FIEProxySettings, "ieps");
  // The cache is used through two interfaces: Add to store entries and ProxySettingsForURL to find
  // them. The assertion fails if the object lacks the second.
  FCacheLookup = Supports<IKVXProxySettingsRetriever>(FProxySettingsCache);
  KVX_ASSERT(FCacheLookup, "psc");
}

void TKVXSystemProxySettingsRetriever::AutoProxySettingsForURL(
    TKVXPtr<IKVXProxySettings>& AProxySettingsDest, const std::string& AURL) {
  KVX_ASSERT(AProxySettingsDest, "psd");
  Lookup(nullptr, AProxySettingsDest, AURL);
}

void TKVXSystemProxySettingsRetriever::ManualProxySettingsForURL(
    const TKVXPtr<IKVXProxySettings>& AProxySettingsSrc,
    TKVXPtr<IKVXProxySettings>& AProxySettingsDest, const std::string& AURL) {
  KVX_ASSERT(AProxySettingsDest, "psd2");
  Lookup(AProxySettingsSrc, AProxySettingsDest, AURL);
}

void TKVXSystemProxySettingsRetriever::Lookup(const TKVXPtr<IKVXProxySettings>& ASource,
                                              TKVXPtr<IKVXProxySettings>& ADest,
                                              const std::string& AURL) {
  if (TKVXPtr<IKVXProxySettings> cached = FCacheLookup->ProxySettingsForURL(AURL)) {
    // On a hit the caller's pointer is replaced by the cached object rather than filled in, so the
    // object it held is left unchanged.
    ADest = cached;
    return;
  }
  std::string server;
  int port = 0;
  const char* origin;
  if (ASource) {
    origin = "settings";
    FIEProxySettings->GetHTTPProxySettings(ASource, AURL, server, port);
  } else {
    origin = "IE";
    FIEProxySettings->GetHTTPProxySettingsFromIE(AURL, server, port);
  }
  // The destination object itself is cached, so later hits for this URL hand this same object to
  // other callers.
  ADest->SetProxy(server);
  ADest->SetPort(port);
  // Two threads may both get here for one new target; the later Add wins, as both agree.
  FProxySettingsCache->Add(AURL, ADest);
  UtilsLogInfo(this, "Retrieved proxy from %s for url=%s %s Usable=%s", origin, UrlForLog(AURL),
               ADest->ToString(), ADest->Usable() ? "True" : "False");
}

}  // namespace kvx
