#pragma once
// The proxy settings object and the per-target cache. Any thread.

#include <memory>
#include <string>

#include "config/legacy/KVXProxySettings.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

class TKVXProxySettings : public TKVXInterfacedObject, public IKVXProxySettings {
 public:
  // Without a lock the object makes its own; the store is required ("pe"). Starts reset.
  TKVXProxySettings(TKVXPtr<IKVXLockable> ALock, TKVXPtr<IKVXProxyPasswordStore> AStore);

  void CopyTo(const TKVXPtr<IKVXProxySettings>& ADest) override;
  bool CompareTo(const TKVXPtr<IKVXProxySettings>& AProxySettings) override;
  void Reset() override;
  std::string ToString() override;
  bool Usable() override;
  void Load(const TKVXPtr<IXMLConfigType>& AConfig) override;
  void Save(const TKVXPtr<IXMLConfigType>& AConfig) override;
  void Lock() override { FLock->Lock(); }
  void Unlock() override { FLock->Unlock(); }
  bool GetActive() override;
  void SetActive(bool Value) override;
  bool GetAutoDetect() override;
  void SetAutoDetect(bool Value) override;
  bool GetUseAutoConfigUrl() override;
  void SetUseAutoConfigUrl(bool Value) override;
  std::string GetAutoConfigUrl() override;
  void SetAutoConfigUrl(const std::string& Value) override;
  std::string GetProxy() override;
  void SetProxy(const std::string& Value) override;
  std::string GetProxyByPass() override;
  void SetProxyByPass(const std::string& Value) override;
  bool GetTransparentProxy() override;
  void SetTransparentProxy(bool Value) override;
  int32_t GetPort() override;
  void SetPort(int32_t Value) override;
  std::string GetLogin() override;
  void SetLogin(const std::string& Value) override;
  std::string GetPassword() override;
  void SetPassword(const std::string& Value) override;
  bool GetUseSystemProxySettings() override;
  void SetUseSystemProxySettings(bool Value) override;
  std::string GetUndecodablePassword() override;
  void SetUndecodablePassword(const std::string& Value) override;

 protected:
  ~TKVXProxySettings() override;

 private:
  struct TValues;
  // A copy taken under the lock, so copying to or comparing with another object never holds
  // both locks (two objects doing it to each other would deadlock).
  TValues Values();

  TKVXPtr<IKVXLockable> FLock;
  TKVXPtr<IKVXProxyPasswordStore> FSecurePasswordStore;
  std::string FPreviousToString;
  bool FActive = false;
  bool FAutoDetect = false;
  bool FUseAutoConfigUrl = false;
  std::string FAutoConfigUrl;
  std::string FProxy;
  std::string FProxyByPass;
  bool FTransparentProxy = false;
  int32_t FPort = 0;
  std::string FLogin;
  std::string FPassword;  // in the clear in memory only
  std::string FUndecodablePassword;
  bool FUseSystemProxySettings = true;
};

// The text under which a proxy password is protected: "proxy-auto-config_<url>_<port>_<login>"
// with an auto-config script, else "proxy-manual_<host>_<port>_<login>".
std::string ProxyAccountName(bool AUseAutoConfigUrl, const std::string& AAutoConfigUrl,
                             const std::string& AProxy, int32_t APort, const std::string& ALogin);

// "protocol|host|port" in lower case; a missing port is 80 for http, 443 for https, else empty.
std::string ProxySettingsCacheKey(const std::string& AURL);

class TKVXProxySettingsCache : public TKVXInterfacedObject,
                               public IKVXProxySettingsCache,
                               public IKVXProxySettingsRetriever {
 public:
  TKVXProxySettingsCache();
  void Clear() override;
  void Add(const std::string& AURL, const TKVXPtr<IKVXProxySettings>& AProxySettings) override;
  void Remove(const std::string& AURL) override;
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override;

 protected:
  ~TKVXProxySettingsCache() override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace kvx
