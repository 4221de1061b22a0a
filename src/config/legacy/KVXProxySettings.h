#pragma once
// One proxy configuration, and the cache of the proxy settings resolved per target. The
// configured settings belong to the legacy client configuration; proxy detection makes
// short-lived ones per URL. Any thread: every accessor is atomic under the settings' lock.

#include <cstdint>
#include <functional>
#include <string>

#include "config/ini/KVXIniSecureText.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IXMLConfigType;

class IKVXProxySettings : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4E0A6C1B-8D27-4F95-A3B2-6C9E1F7D2A48}");
  // Sets on ADest, under this object's lock: Active, AutoDetect, UseAutoConfigUrl,
  // AutoConfigUrl, Proxy, ProxyByPass, TransparentProxy, Port, Login, Password,
  // UseSystemProxySettings.
  virtual void CopyTo(const TKVXPtr<IKVXProxySettings>& ADest) = 0;
  // The eleven values of CopyTo equal (texts case-sensitively).
  virtual bool CompareTo(const TKVXPtr<IKVXProxySettings>& AProxySettings) = 0;
  virtual void Reset() = 0;
  // A description for logs and screens; it never holds the password.
  virtual std::string ToString() = 0;
  virtual bool Usable() = 0;
  // From and into the "Proxy" element of Config.xml.
  virtual void Load(const TKVXPtr<IXMLConfigType>& AConfig) = 0;
  virtual void Save(const TKVXPtr<IXMLConfigType>& AConfig) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool Value) = 0;
  virtual bool GetAutoDetect() = 0;
  virtual void SetAutoDetect(bool Value) = 0;
  virtual bool GetUseAutoConfigUrl() = 0;
  virtual void SetUseAutoConfigUrl(bool Value) = 0;
  virtual std::string GetAutoConfigUrl() = 0;
  virtual void SetAutoConfigUrl(const std::string& Value) = 0;
  virtual std::string GetProxy() = 0;
  virtual void SetProxy(const std::string& Value) = 0;
  virtual std::string GetProxyByPass() = 0;
  virtual void SetProxyByPass(const std::string& Value) = 0;
  virtual bool GetTransparentProxy() = 0;
  virtual void SetTransparentProxy(bool Value) = 0;
  virtual int32_t GetPort() = 0;
  virtual void SetPort(int32_t Value) = 0;
  virtual std::string GetLogin() = 0;
  virtual void SetLogin(const std::string& Value) = 0;
  virtual std::string GetPassword() = 0;
  // A non-empty password also drops the undecodable stored form.
  virtual void SetPassword(const std::string& Value) = 0;
  virtual bool GetUseSystemProxySettings() = 0;
  virtual void SetUseSystemProxySettings(bool Value) = 0;
  // The stored form of a password this user cannot turn back (made under another key, damaged).
  // The password then reads empty, and the stored form is written again as it was until a new
  // password is set, so a password that may still be recovered is never lost.
  virtual std::string GetUndecodablePassword() = 0;
  virtual void SetUndecodablePassword(const std::string& Value) = 0;
};

class IKVXProxySettingsRetriever : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9B5D2E74-1C63-4A08-8F1E-3D7A6B4C0E92}");
  // The settings to use for AURL, or nullptr.
  virtual TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) = 0;
};

class IKVXProxySettingsCache : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D2A7F318-6E4B-4C59-B0D3-8A1C5E9F7B26}");
  virtual void Clear() = 0;
  // Adds or replaces the entry of AURL's target; the very object is stored.
  virtual void Add(const std::string& AURL, const TKVXPtr<IKVXProxySettings>& AProxySettings) = 0;
  virtual void Remove(const std::string& AURL) = 0;
};

// What the proxy settings need of the password store: the protected "wc:" form of a password
// and the way back. Values in any other form decode to themselves.
class IKVXProxyPasswordStore : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{71C4E0B9-3F5A-4D26-9E8B-2A6D0C7F1B53}");
  virtual TKVXIniSecureText EncodePassword(const std::string& AAccountName,
                                           const TKVXIniSecureText& APassword) = 0;
  virtual std::string DecodePassword(const std::string& AAccountName,
                                     const TKVXIniSecureText& AValue) = 0;
};

// A new store for a proxy settings object. Until the process installs the protecting store, the
// one made refuses to encode a password (so none is ever written in the clear) and to decode a
// "wc:" value.
TKVXPtr<IKVXProxyPasswordStore> NewProxyPasswordStore();
using TKVXProxyPasswordStoreFactory = std::function<TKVXPtr<IKVXProxyPasswordStore>()>;
// Set during the single-threaded start (and by tests); an empty function restores the default.
void SetProxyPasswordStoreFactory(TKVXProxyPasswordStoreFactory AFactory);

// A reset settings object with its own lock and a new password store, for code outside the
// configuration that builds settings of its own (proxy detection, for one).
TKVXPtr<IKVXProxySettings> NewProxySettings();

}  // namespace kvx
