/*
 * Implements the proxy settings object, the factory for its password store, and the cache of
 * settings per target. A settings object keeps its fields under a lock that is either passed in or
 * made by itself. Load reads the Proxy element of Config.xml and decodes the stored password
 * through the store, under an account name built from the other fields. Save writes the fields
 * back and encodes the password under the same kind of name. A password that fails to decode is
 * kept in its stored form and written back untouched until a non-empty password is set. The cache
 * keys each settings object by a lower-cased protocol|host|port text in a thread-safe dictionary.
 */
#include "config/legacy/KVXProxySettingsImpl.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "config/legacy/KVXClientConfigXMLDataBinding.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/reports/KVXBugReport.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

namespace {

// Only ASCII letters change and every other byte stays as it is, so the result does not depend on
// the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Overwrites every character before clearing, because clear alone would leave the old password
// bytes in the string's buffer.
void Wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '$');
  s.clear();
}

// Refuses what it cannot do safely: no clear password ever passes for a protected one.
class TKVXRefusingProxyPasswordStore : public TKVXInterfacedObject, public IKVXProxyPasswordStore {
 public:
  TKVXIniSecureText EncodePassword(const std::string&,
                                   const TKVXIniSecureText& APassword) override {
    // An empty password encodes to an empty value, so settings without a password still save; any
    // other password throws rather than being written unprotected.
    if (APassword.IsEmpty()) return {};
    throw EKVXException("No password store is installed to protect the proxy password");
  }
  std::string DecodePassword(const std::string&, const TKVXIniSecureText& AValue) override {
    std::string text = AValue.ToString();
    // A prefix test: only "wc:" values are refused, and the local copy is wiped before the throw.
    // Any other text comes back exactly as it was stored.
    if (text.rfind("wc:", 0) == 0) {
      Wipe(text);
      throw EKVXException("No password store is installed to read the proxy password");
    }
    return text;
  }
};

std::mutex GStoreFactoryLock;
TKVXProxyPasswordStoreFactory GStoreFactory;

}  // namespace

// The factory is copied under the lock and called after the lock is released, so a slow factory
// does not block SetProxyPasswordStoreFactory.
TKVXPtr<IKVXProxyPasswordStore> NewProxyPasswordStore() {
  TKVXProxyPasswordStoreFactory factory;
  {
    std::lock_guard l(GStoreFactoryLock);
    factory = GStoreFactory;
  }
  if (factory) return factory();
  return MakeKVX<TKVXRefusingProxyPasswordStore>();
}

TKVXPtr<IKVXProxySettings> NewProxySettings() {
  // A null lock makes the constructor create one of its own.
  return MakeKVX<TKVXProxySettings>(nullptr, NewProxyPasswordStore());
}

void SetProxyPasswordStoreFactory(TKVXProxyPasswordStoreFactory AFactory) {
  std::lock_guard l(GStoreFactoryLock);
  GStoreFactory = std::move(AFactory);
}

// For example, a manual proxy "p" on port 3128 with login "bob" gives "proxy-manual_p_3128_bob".
// Load must build the name from the same fields that Save used, otherwise the store is asked under
// a different name.
std::string ProxyAccountName(bool AUseAutoConfigUrl, const std::string& AAutoConfigUrl,
                             const std::string& AProxy, int32_t APort, const std::string& ALogin) {
  if (AUseAutoConfigUrl)
    return fmt::format("proxy-auto-config_{}_{}_{}", AAutoConfigUrl, APort, ALogin);
  return fmt::format("proxy-manual_{}_{}_{}", AProxy, APort, ALogin);
}

TKVXProxySettings::TKVXProxySettings(TKVXPtr<IKVXLockable> ALock,
                                     TKVXPtr<IKVXProxyPasswordStore> AStore)
    : FLock(std::move(ALock)), FSecurePasswordStore(std::move(AStore)) {
  // Reset leaves everything off or empty except UseSystemProxySettings, which it sets to true.
  if (!FLock) FLock = NewLockable();
  KVX_ASSERT(FSecurePasswordStore, "pe");
  Reset();
}

TKVXProxySettings::~TKVXProxySettings() { Wipe(FPassword); }

// A copy of every field taken under the lock. CopyTo and CompareTo work from this copy, so they
// never call into the other object while this object's lock is held. The destructor wipes the
// copied password.
struct TKVXProxySettings::TValues {
  bool Active, AutoDetect, UseAutoConfigUrl;
  std::string AutoConfigUrl, Proxy, ProxyByPass;
  bool TransparentProxy;
  int32_t Port;
  std::string Login, Password, UndecodablePassword;
  bool UseSystemProxySettings;
  ~TValues() { Wipe(Password); }
};

TKVXProxySettings::TValues TKVXProxySettings::Values() {
  std::lock_guard g(*FLock);
  return {FActive, FAutoDetect,  FUseAutoConfigUrl,    FAutoConfigUrl,
          FProxy,  FProxyByPass, FTransparentProxy,    FPort,
          FLogin,  FPassword,    FUndecodablePassword, FUseSystemProxySettings};
}

// SetPassword must run before SetUndecodablePassword: a non-empty password clears the
// destination's undecodable form, and this order still copies that form as it is.
void TKVXProxySettings::CopyTo(const TKVXPtr<IKVXProxySettings>& ADest) {
  KVX_ASSERT(ADest, "ADest");
  const TValues v = Values();
  ADest->SetActive(v.Active);
  ADest->SetAutoDetect(v.AutoDetect);
  ADest->SetUseAutoConfigUrl(v.UseAutoConfigUrl);
  ADest->SetAutoConfigUrl(v.AutoConfigUrl);
  ADest->SetProxy(v.Proxy);
  ADest->SetProxyByPass(v.ProxyByPass);
  ADest->SetTransparentProxy(v.TransparentProxy);
  ADest->SetPort(v.Port);
  ADest->SetLogin(v.Login);
  ADest->SetPassword(v.Password);
  ADest->SetUndecodablePassword(v.UndecodablePassword);
  ADest->SetUseSystemProxySettings(v.UseSystemProxySettings);
}

// UndecodablePassword is not compared. The other object's password is read only after the cheaper
// fields match, and it is wiped once compared.
bool TKVXProxySettings::CompareTo(const TKVXPtr<IKVXProxySettings>& O) {
  KVX_ASSERT(O, "AProxySettings");
  const TValues v = Values();
  if (O->GetActive() != v.Active || O->GetAutoDetect() != v.AutoDetect ||
      O->GetUseAutoConfigUrl() != v.UseAutoConfigUrl || O->GetAutoConfigUrl() != v.AutoConfigUrl ||
      O->GetProxy() != v.Proxy || O->GetProxyByPass() != v.ProxyByPass ||
      O->GetTransparentProxy() != v.TransparentProxy || O->GetPort() != v.Port ||
      O->GetLogin() != v.Login)
    return false;
  std::string other = O->GetPassword();
  const bool same = other == v.Password;
  Wipe(other);
  return same && O->GetUseSystemProxySettings() == v.UseSystemProxySettings;
}

void TKVXProxySettings::Reset() {
  std::lock_guard g(*FLock);
  FActive = FAutoDetect = FUseAutoConfigUrl = FTransparentProxy = false;
  FAutoConfigUrl.clear();
  FProxy.clear();
  FProxyByPass.clear();
  FLogin.clear();
  Wipe(FPassword);
  FUndecodablePassword.clear();
  FPort = 0;
  FUseSystemProxySettings = true;
}

std::string TKVXProxySettings::ToString() {
  std::lock_guard g(*FLock);
  if (!FActive) return "Proxy disabled";
  if (FUseSystemProxySettings) return "Use system proxy settings";
  if (FUseAutoConfigUrl) return "Proxy auto-config: " + FAutoConfigUrl;
  std::string user;
  if (!FLogin.empty()) user = FLogin + (FPassword.empty() ? "" : ":***") + "@";
  return fmt::format("Manual proxy: http://{}{}:{}", user, FProxy, FPort);
}

// Neither Active nor UseSystemProxySettings is consulted. AutoDetect alone is enough; otherwise
// the mode's own address must be present, and a manual proxy needs a port above 0.
bool TKVXProxySettings::Usable() {
  std::lock_guard g(*FLock);
  if (FAutoDetect) return true;
  if (FUseAutoConfigUrl) return !FAutoConfigUrl.empty();
  return !FProxy.empty() && FPort > 0;
}

// The plain fields are assigned first because the account name used for decoding is built from
// them. The trimmed stored text is kept in a secure text, and the raw copy is wiped.
void TKVXProxySettings::Load(const TKVXPtr<IXMLConfigType>& AConfig) {
  KVX_ASSERT(AConfig, "c");
  TKVXPtr<IXMLProxyType> p = AConfig->GetProxy();
  KVX_ASSERT(p, "p");
  {
    std::lock_guard g(*FLock);
    FUseSystemProxySettings = p->GetUseSystemConfig();
    FActive = p->GetUseProxy();
    FUseAutoConfigUrl = p->GetUseConfigScript();
    FAutoConfigUrl = TrimAtOrBelowSpace(p->GetConfigScript());
    FProxy = TrimAtOrBelowSpace(p->GetProxyHost());
    FPort = p->GetProxyPort();
    FLogin = TrimAtOrBelowSpace(p->GetProxyUser());
    std::string stored = p->GetProxyPwd();
    const auto secure = TKVXIniSecureText::FromString(std::string(TrimAtOrBelowSpace(stored)));
    Wipe(stored);
    Wipe(FPassword);
    FUndecodablePassword.clear();
    try {
      // A stored password that does not decode is logged below as a warning, not as a raise.
      const TKVXExpectedRaises expected;
      // If decoding throws, FPassword stays empty, because it was wiped just above.
      FPassword = FSecurePasswordStore->DecodePassword(
          ProxyAccountName(FUseAutoConfigUrl, FAutoConfigUrl, FProxy, FPort, FLogin), secure);
    } catch (const EKVXException& e) {
      // The user is asked again; the stored form stays for the next save.
      FUndecodablePassword = secure.ToString();
      UtilsLogWarning(this,
                      "Config.xml: the proxy password (ProxyPwd) cannot be decoded (%s); it reads "
                      "empty and is kept until a new one is set",
                      e.what());
    }
  }
  // Called only after the scoped lock is released, since ToString takes the lock itself.
  UtilsLogDebug(this, "Loaded proxy config %s", ToString());
}

void TKVXProxySettings::Save(const TKVXPtr<IXMLConfigType>& AConfig) {
  // Computed before the lock is taken, because ToString locks on its own. The description is
  // logged only when it differs from the previous Save's.
  const std::string text = ToString();
  {
    std::lock_guard g(*FLock);
    if (text != FPreviousToString) {
      UtilsLogDebug(this, "%s", text);
      FPreviousToString = text;
    }
  }
  KVX_ASSERT(AConfig, "c");
  TKVXPtr<IXMLProxyType> p = AConfig->GetProxy();
  KVX_ASSERT(p, "p");
  std::lock_guard g(*FLock);
  p->SetUseSystemConfig(FUseSystemProxySettings);
  p->SetUseProxy(FActive);
  p->SetUseConfigScript(FUseAutoConfigUrl);
  p->SetConfigScript(FAutoConfigUrl);
  p->SetProxyHost(FProxy);
  p->SetProxyPort(FPort);
  p->SetProxyUser(FLogin);
  // With no password, the undecodable stored form is written back (or empty when there is none),
  // so a password that might still be recovered survives the save.
  if (FPassword.empty()) {
    p->SetProxyPwd(FUndecodablePassword);
    return;
  }
  // A refusing store throws here for any non-empty password, after the other fields have already
  // been written.
  const auto encoded = FSecurePasswordStore->EncodePassword(
      ProxyAccountName(FUseAutoConfigUrl, FAutoConfigUrl, FProxy, FPort, FLogin),
      TKVXIniSecureText::FromString(FPassword));
  p->SetProxyPwd(encoded.ToString());
}

// GetPassword and SetPassword are written by hand instead of with these accessors: the old
// password must be wiped and the undecodable form cleared.
#define KVX_PROXY_ACCESSOR(Type, Name, Field) \
  KVX_LOCKED_ACCESSORS(TKVXProxySettings, Type, Type, Name, Field)
#define KVX_PROXY_TEXT_ACCESSOR(Name, Field) \
  KVX_LOCKED_ACCESSORS(TKVXProxySettings, std::string, const std::string&, Name, Field)

KVX_PROXY_ACCESSOR(bool, Active, FActive)
KVX_PROXY_ACCESSOR(bool, AutoDetect, FAutoDetect)
KVX_PROXY_ACCESSOR(bool, UseAutoConfigUrl, FUseAutoConfigUrl)
KVX_PROXY_ACCESSOR(bool, TransparentProxy, FTransparentProxy)
KVX_PROXY_ACCESSOR(int32_t, Port, FPort)
KVX_PROXY_ACCESSOR(bool, UseSystemProxySettings, FUseSystemProxySettings)
KVX_PROXY_TEXT_ACCESSOR(AutoConfigUrl, FAutoConfigUrl)
KVX_PROXY_TEXT_ACCESSOR(Proxy, FProxy)
KVX_PROXY_TEXT_ACCESSOR(ProxyByPass, FProxyByPass)
KVX_PROXY_TEXT_ACCESSOR(Login, FLogin)

std::string TKVXProxySettings::GetPassword() {
  std::lock_guard g(*FLock);
  return FPassword;
}
void TKVXProxySettings::SetPassword(const std::string& Value) {
  std::lock_guard g(*FLock);
  Wipe(FPassword);
  FPassword = Value;
  // Setting an empty password keeps any undecodable stored form.
  if (!FPassword.empty()) FUndecodablePassword.clear();
}
std::string TKVXProxySettings::GetUndecodablePassword() {
  std::lock_guard g(*FLock);
  return FUndecodablePassword;
}
void TKVXProxySettings::SetUndecodablePassword(const std::string& Value) {
  std::lock_guard g(*FLock);
  FUndecodablePassword = Value;
}

std::string ProxySettingsCacheKey(const std::string& AURL) {
  std::string_view rest = AURL;
  std::string protocol;
  if (auto p = rest.find("://"); p != std::string_view::npos) {
    protocol = rest.substr(0, p);
    rest.remove_prefix(p + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' is used, so user info that itself contains '@' is dropped entirely.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string host;
  std::string port;
  if (!rest.empty() && rest.front() == '[') {  // IPv6 literal
    const auto close = rest.find(']');
    host = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':')
      port = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  } else {
    host = rest;
  }
  const std::string lowerProtocol = Lower(protocol);
  if (port.empty()) {
    if (lowerProtocol == "http")
      port = "80";
    else if (lowerProtocol == "https")
      port = "443";
  }
  return Lower(fmt::format("{}|{}|{}", protocol, host, port));
}

struct TKVXProxySettingsCache::TImpl {
  TKVXPtr<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXProxySettings>>> FCacheList =
      MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXProxySettings>>>();
};

TKVXProxySettingsCache::TKVXProxySettingsCache() : FImpl(std::make_unique<TImpl>()) {}
TKVXProxySettingsCache::~TKVXProxySettingsCache() = default;

void TKVXProxySettingsCache::Clear() { FImpl->FCacheList->Clear(); }

// The very object is stored, so later changes to it are seen through the cache. An existing entry
// for the same key is replaced.
void TKVXProxySettingsCache::Add(const std::string& AURL,
                                 const TKVXPtr<IKVXProxySettings>& AProxySettings) {
  KVX_ASSERT(!AURL.empty(), "AURL");
  FImpl->FCacheList->AddOrSetValue(ProxySettingsCacheKey(AURL), AProxySettings);
}

void TKVXProxySettingsCache::Remove(const std::string& AURL) {
  KVX_ASSERT(!AURL.empty(), "AURL");
  FImpl->FCacheList->Remove(ProxySettingsCacheKey(AURL));
}

// Returns nullptr when no entry has the URL's key.
TKVXPtr<IKVXProxySettings> TKVXProxySettingsCache::ProxySettingsForURL(const std::string& AURL) {
  KVX_ASSERT(!AURL.empty(), "AURL");
  TKVXPtr<IKVXProxySettings> result;
  if (!FImpl->FCacheList->TryGetValue(ProxySettingsCacheKey(AURL), result)) return nullptr;
  return result;
}

#undef KVX_PROXY_ACCESSOR
#undef KVX_PROXY_TEXT_ACCESSOR

}  // namespace kvx
