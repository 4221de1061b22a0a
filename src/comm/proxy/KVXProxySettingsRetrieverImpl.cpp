/*
 * The factory holds the configured settings and one desktop retriever, and every retriever it
 * makes shares both. For each URL, a retriever works on a copy of the configuration and tries, in
 * order, the desktop settings, the configured auto-config script, the configured proxy, or a
 * direct connection. A usable answer gets the configured login and password. SaveSettings writes
 * credentials a user typed back into the configuration, so the next snapshot carries them.
 */
#include "comm/proxy/KVXProxySettingsRetrieverImpl.h"

#include "comm/proxy/KVXSystemProxySettingsRetrieverImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXProxySettingsRetrieverFactory::TKVXProxySettingsRetrieverFactory(
    TKVXPtr<IKVXProxySettings> AProxySettings,
    TKVXPtr<IKVXSystemProxySettingsRetriever> ASystemRetriever)
    : FProxySettings(std::move(AProxySettings)),
      FSystemProxySettingsRetriever(std::move(ASystemRetriever)) {
  KVX_ASSERT(FProxySettings, "cps");
  KVX_ASSERT(FSystemProxySettingsRetriever, "chpsh");
}

TKVXPtr<IKVXProxySettingsRetriever>
TKVXProxySettingsRetrieverFactory::CreateProxySettingsRetriever() {
  return MakeKVX<TKVXProxySettingsRetriever>(FProxySettings, FSystemProxySettingsRetriever);
}

TKVXProxySettingsRetriever::TKVXProxySettingsRetriever(
    TKVXPtr<IKVXProxySettings> AProxySettings,
    TKVXPtr<IKVXSystemProxySettingsRetriever> ASystemRetriever)
    : FProxySettings(std::move(AProxySettings)),
      FSystemProxySettingsRetriever(std::move(ASystemRetriever)) {
  KVX_ASSERT(FProxySettings, "ps");
  KVX_ASSERT(FSystemProxySettingsRetriever, "hpsh");
}

TKVXPtr<IKVXProxySettings> TKVXProxySettingsRetriever::ProxySettingsForURL(
    const std::string& AURL) {
  // One consistent copy, whatever the configuration does meanwhile.
  TKVXPtr<IKVXProxySettings> snapshot = NewProxySettings();
  // Later reads use this copy only, so one decision never mixes two states of the configuration.
  FProxySettings->CopyTo(snapshot);
  TKVXPtr<IKVXProxySettings> result = NewProxySettings();
  result->SetUseSystemProxySettings(false);
  // Desktop settings take precedence over the configured Active flag.
  if (snapshot->GetUseSystemProxySettings()) {
    FSystemProxySettingsRetriever->AutoProxySettingsForURL(result, AURL);
  } else if (snapshot->GetActive()) {
    if (snapshot->GetUseAutoConfigUrl()) {
      FSystemProxySettingsRetriever->ManualProxySettingsForURL(snapshot, result, AURL);
    } else {
      result->SetProxy(snapshot->GetProxy());
      result->SetPort(snapshot->GetPort());
    }
  }
  // Credentials are added only to a usable answer, including a proxy the desktop found. An
  // unusable answer stays inactive, which means a direct connection.
  if (result->Usable()) {
    result->SetActive(true);
    result->SetLogin(snapshot->GetLogin());
    result->SetPassword(snapshot->GetPassword());
  }
  return result;
}

void TKVXProxySettingsRetriever::SaveSettings(const std::string& ALogin,
                                              const TKVXSecureString& APassword) {
  FProxySettings->SetLogin(ALogin);
  // The configuration stores the password as a plain string.
  FProxySettings->SetPassword(APassword.ToString());
}

TKVXPtr<IKVXProxySettingsRetrieverFactory> MakeProxySettingsRetrieverFactory(
    const TKVXPtr<IKVXProxySettings>& AProxySettings,
    const TKVXPtr<IKVXProxySettingsCache>& AProxySettingsCache) {
  KVX_ASSERT(AProxySettings, "AProxySettings");
  KVX_ASSERT(AProxySettingsCache, "AProxySettingsCache");
  // A system factory is made on each call, and its single retriever serves every retriever the
  // returned factory creates.
  auto systemFactory = MakeKVX<TKVXSystemProxySettingsRetrieverFactory>(AProxySettingsCache);
  return MakeKVX<TKVXProxySettingsRetrieverFactory>(
      AProxySettings, systemFactory->CreateSystemProxySettingsRetriever());
}

}  // namespace kvx
