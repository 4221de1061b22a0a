#include "config/legacy/KVXProxySettingsImpl.h"

#include <gtest/gtest.h>

#include "KVXConfigTestUtils.h"
#include "config/legacy/KVXClientConfigXMLDataBinding.h"

namespace kvx {
namespace {

// Records the account names; "protects" by reversing behind "wc:".
class TFakeStore : public TKVXInterfacedObject, public IKVXProxyPasswordStore {
 public:
  TKVXIniSecureText EncodePassword(const std::string& AAccount,
                                   const TKVXIniSecureText& APassword) override {
    Accounts.push_back(AAccount);
    std::string s = APassword.ToString();
    return TKVXIniSecureText::FromString("wc:" + std::string(s.rbegin(), s.rend()));
  }
  std::string DecodePassword(const std::string& AAccount,
                             const TKVXIniSecureText& AValue) override {
    Accounts.push_back(AAccount);
    std::string s = AValue.ToString();
    if (s.rfind("wc:", 0) != 0) return s;
    s = s.substr(3);
    return std::string(s.rbegin(), s.rend());
  }
  std::vector<std::string> Accounts;
};

TKVXPtr<TKVXProxySettings> NewSettings(TKVXPtr<TFakeStore> AStore = MakeKVX<TFakeStore>()) {
  return MakeKVX<TKVXProxySettings>(nullptr, AStore);
}

TEST(ProxySettings, FreshDescriptionAndUsable) {
  auto s = NewSettings();
  EXPECT_EQ(s->ToString(), "Proxy disabled");
  EXPECT_TRUE(s->GetUseSystemProxySettings());
  EXPECT_FALSE(s->Usable());
  s->SetAutoDetect(true);
  EXPECT_TRUE(s->Usable());
  s->SetAutoDetect(false);
  s->SetUseAutoConfigUrl(true);
  s->SetProxy("proxy");
  s->SetPort(8080);
  EXPECT_FALSE(s->Usable());  // the script is in use and has no URL
  s->SetUseAutoConfigUrl(false);
  EXPECT_TRUE(s->Usable());
}

TEST(ProxySettings, DescriptionNeverHoldsThePassword) {
  auto s = NewSettings();
  s->SetActive(true);
  s->SetUseSystemProxySettings(false);
  s->SetProxy("proxy.lan");
  s->SetPort(3128);
  EXPECT_EQ(s->ToString(), "Manual proxy: http://proxy.lan:3128");
  s->SetLogin("bob");
  s->SetPassword("s3cr3t");
  EXPECT_EQ(s->ToString(), "Manual proxy: http://bob:***@proxy.lan:3128");
  EXPECT_EQ(s->ToString().find("s3cr3t"), std::string::npos);
  s->SetUseAutoConfigUrl(true);
  s->SetAutoConfigUrl("http://wpad/p.pac");
  EXPECT_EQ(s->ToString(), "Proxy auto-config: http://wpad/p.pac");
}

TEST(ProxySettings, SaveLoadRoundTripWithThePasswordKey) {
  auto store = MakeKVX<TFakeStore>();
  auto s = NewSettings(store);
  s->SetActive(true);
  s->SetUseSystemProxySettings(false);
  s->SetProxy("proxy.lan");
  s->SetPort(3128);
  s->SetLogin("bob");
  s->SetPassword("pw");
  s->SetProxyByPass("*.lan");  // not part of the file
  auto root = NewConfig();
  s->Save(root);
  EXPECT_EQ(root->GetProxy()->GetProxyPwd(), "wc:wp");
  EXPECT_EQ(store->Accounts.back(), "proxy-manual_proxy.lan_3128_bob");

  auto loaded = NewSettings(store);
  loaded->SetProxyByPass("kept");
  root->GetProxy()->SetProxyHost("  proxy.lan ");
  loaded->Load(root);
  EXPECT_EQ(store->Accounts.back(), "proxy-manual_proxy.lan_3128_bob");
  EXPECT_EQ(loaded->GetPassword(), "pw");
  EXPECT_EQ(loaded->GetProxy(), "proxy.lan");
  EXPECT_EQ(loaded->GetProxyByPass(), "kept");
  loaded->SetProxyByPass("*.lan");
  EXPECT_TRUE(loaded->CompareTo(s));

  s->SetUseAutoConfigUrl(true);
  s->SetAutoConfigUrl("http://wpad/p.pac");
  s->Save(root);
  EXPECT_EQ(store->Accounts.back(), "proxy-auto-config_http://wpad/p.pac_3128_bob");
  s->SetPassword("");
  s->Save(root);
  EXPECT_EQ(root->GetProxy()->GetProxyPwd(), "");
}

// A stored ProxyPwd that cannot be turned back reads empty with one warning that names the
// element, not the value, and is written again as it was until a new password is set.
TEST(ProxySettings, UndecodablePasswordIsKeptUntilReplaced) {
  test::TScopedLog log;
  auto root = NewConfig();
  auto s = NewSettings();
  s->Save(root);
  root->GetProxy()->SetProxyPwd("wc:AAAA");
  auto refusing = MakeKVX<TKVXProxySettings>(nullptr, NewProxyPasswordStore());
  ASSERT_NO_THROW(refusing->Load(root));
  EXPECT_EQ(refusing->GetPassword(), "");
  EXPECT_EQ(refusing->GetUndecodablePassword(), "wc:AAAA");
  ASSERT_EQ(log->Warnings().size(), 1u);
  EXPECT_NE(log->Warnings()[0].find("ProxyPwd"), std::string::npos);
  EXPECT_EQ(log->Warnings()[0].find("AAAA"), std::string::npos);

  auto copy = NewSettings();
  refusing->CopyTo(copy);
  auto out = NewConfig();
  copy->Save(out);
  EXPECT_EQ(out->GetProxy()->GetProxyPwd(), "wc:AAAA");
  copy->SetPassword("new");
  EXPECT_EQ(copy->GetUndecodablePassword(), "");
  copy->Save(out);
  EXPECT_EQ(out->GetProxy()->GetProxyPwd(), "wc:wen");
}

TEST(ProxySettings, LoadFailsOnAMissingFlag) {
  auto root = NewConfig();
  EXPECT_THROW(NewSettings()->Load(root), EXMLBindingError);
}

TEST(ProxySettings, DefaultStoreNeverWritesAClearPassword) {
  auto s = MakeKVX<TKVXProxySettings>(nullptr, NewProxyPasswordStore());
  s->SetPassword("pw");
  auto root = NewConfig();
  EXPECT_THROW(s->Save(root), EKVXException);
  EXPECT_NE(root->GetProxy()->GetProxyPwd(), "pw");
}

TEST(ProxySettings, SavingUnchangedSettingsLogsOnce) {
  struct TDebugCounter : TKVXUtilsLogHook {
    void LogDebug(TKVXLogSelf, std::string_view Msg) override { Lines.emplace_back(Msg); }
    std::vector<std::string> Lines;
  };
  auto log = MakeKVX<TDebugCounter>();
  SetGlobalUtilsLog(log);
  auto s = NewSettings();
  auto root = NewConfig();
  s->Save(root);
  s->Save(root);
  SetGlobalUtilsLog(nullptr);
  EXPECT_EQ(log->Lines.size(), 1u);
}

TEST(ProxySettingsCache, Keys) {
  struct TCase {
    const char* Url;
    const char* Key;
  };
  for (const TCase& c : {TCase{"https://Host.example/path", "https|host.example|443"},
                         TCase{"HTTPS://HOST.EXAMPLE:443/x", "https|host.example|443"},
                         TCase{"http://h.example", "http|h.example|80"},
                         TCase{"ftp://h.example/f", "ftp|h.example|"},
                         TCase{"http://user:pw@h.example:8080/", "http|h.example|8080"},
                         TCase{"https://[::1]/", "https|::1|443"}})
    EXPECT_EQ(ProxySettingsCacheKey(c.Url), c.Key) << c.Url;

  auto cache = MakeKVX<TKVXProxySettingsCache>();
  auto s = NewSettings();
  cache->Add("https://host.example/a", s);
  EXPECT_EQ(Identity(cache->ProxySettingsForURL("HTTPS://HOST.EXAMPLE:443/b")), Identity(s));
  EXPECT_FALSE(cache->ProxySettingsForURL("http://host.example/"));
  cache->Remove("https://host.example:443");
  EXPECT_FALSE(cache->ProxySettingsForURL("https://host.example/"));
}

}  // namespace
}  // namespace kvx
