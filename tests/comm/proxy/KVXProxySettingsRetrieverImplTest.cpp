/*
 * Tests the retriever that turns configured proxy settings into a per-URL answer, built through
 * the real factories: the configured settings first, then a system retriever that holds a shared
 * cache and a fake desktop reader. Each test shapes the settings through Manual or Script, or
 * fills the fake's config and lookup answers. It then calls ProxySettingsForURL and checks the
 * answer as Decide reduces it, how often the reader was called, and what was logged. The cache is
 * cleared wherever a case must not reuse an earlier answer, because cached results are keyed by
 * protocol, host and port.
 */
#include "comm/proxy/KVXProxySettingsRetrieverImpl.h"

#include <gtest/gtest.h>

#include "KVXProxyTestSupport.h"
#include "comm/proxy/KVXSystemProxySettingsRetrieverImpl.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using test::TFakeProxyReader;

// Configured settings, a fresh cache and a reader fake behind the real decision chain.
class ProxySettingsRetrieverTest : public ::testing::Test {
 protected:
  // The system factory gets the same Cache and Reader that the tests hold, so a test can clear the
  // cache and script the fake between calls. The retriever under test is built from Settings and
  // that system retriever.
  void SetUp() override {
    Settings = NewProxySettings();
    // These credentials let tests check that active answers carry them and that no log line shows
    // the password.
    Settings->SetLogin("bob");
    Settings->SetPassword("s3cr3t");
    Reader = MakeKVX<TFakeProxyReader>();
    Cache = MakeKVX<TKVXProxySettingsCache>();
    auto system = MakeKVX<TKVXSystemProxySettingsRetrieverFactory>(Cache, Reader);
    Retriever = MakeKVX<TKVXProxySettingsRetrieverFactory>(
                    Settings, system->CreateSystemProxySettingsRetriever())
                    ->CreateProxySettingsRetriever();
  }
  // Turns system settings off and the settings on, so the configured host and port decide; a port
  // of 0 still yields an inactive answer, as the manual test shows.
  void Manual(const std::string& AHost, int APort) {
    Settings->SetUseSystemProxySettings(false);
    Settings->SetActive(true);
    Settings->SetProxy(AHost);
    Settings->SetPort(APort);
  }
  // Sets a manual proxy, fallback.test:8080, beside the script URL; when the reader's lookup
  // fails, the answer falls back to that manual proxy.
  void Script(const std::string& AUrl) {
    Manual("fallback.test", 8080);
    Settings->SetUseAutoConfigUrl(true);
    Settings->SetAutoConfigUrl(AUrl);
  }
  // "host:port" of an active answer, "direct" for an inactive one.
  std::string Decide(const std::string& AURL) {
    TKVXPtr<IKVXProxySettings> result = Retriever->ProxySettingsForURL(AURL);
    // Returning "nullptr" lets a missing answer fail the comparison instead of crashing on the
    // dereference below.
    if (!result) return "nullptr";
    if (!result->GetActive()) return "direct";
    return result->GetProxy() + ":" + std::to_string(result->GetPort());
  }

  TKVXPtr<IKVXProxySettings> Settings;
  TKVXPtr<TFakeProxyReader> Reader;
  TKVXPtr<TKVXProxySettingsCache> Cache;
  TKVXPtr<IKVXProxySettingsRetriever> Retriever;
};

// Active is never set here, so even with a host and port both URLs go direct and the reader is
// never consulted.
TEST_F(ProxySettingsRetrieverTest, InactiveSettingsGoDirectWithoutAskingTheDesktop) {
  Settings->SetUseSystemProxySettings(false);
  Settings->SetProxy("proxy.test");
  Settings->SetPort(3128);
  EXPECT_EQ(Decide("http://a.test/"), "direct");
  EXPECT_EQ(Decide("https://b.test/"), "direct");
  EXPECT_EQ(Reader->Calls(), 0);
}

TEST_F(ProxySettingsRetrieverTest, ManualProxyIsUsedOnlyWhenUsableAndCarriesTheCredentials) {
  // Port 0 makes the manual proxy unusable: the answer is inactive and keeps host and port, but
  // carries no credentials.
  Manual("proxy.test", 0);
  TKVXPtr<IKVXProxySettings> r = Retriever->ProxySettingsForURL("http://a.test/");
  EXPECT_FALSE(r->GetActive());
  EXPECT_EQ(r->GetProxy(), "proxy.test");
  EXPECT_EQ(r->GetPort(), 0);
  EXPECT_EQ(r->GetLogin(), "");
  EXPECT_EQ(r->GetPassword(), "");

  // With a real port the same settings become active, and the login and password are copied into
  // the answer.
  Settings->SetPort(3128);
  r = Retriever->ProxySettingsForURL("http://a.test/");
  EXPECT_TRUE(r->GetActive());
  EXPECT_FALSE(r->GetUseSystemProxySettings());
  EXPECT_EQ(r->GetLogin(), "bob");
  EXPECT_EQ(r->GetPassword(), "s3cr3t");
  // Manual answers are new objects every time, and the desktop is never asked.
  EXPECT_NE(r.get(), Retriever->ProxySettingsForURL("http://a.test/").get());
  EXPECT_EQ(Reader->Calls(), 0);
}

TEST_F(ProxySettingsRetrieverTest, DesktopListsGiveEachProtocolItsEntry) {
  struct TCase {
    const char* List;
    const char* Url;
    const char* Expected;
  };
  // Entries written as proto=host:port match the URL's scheme in any letter case. A bare host:port
  // serves every scheme, and of several bare entries the first wins. An empty list, or a scheme
  // with no entry, goes direct.
  const TCase cases[] = {
      {"http=h1.test:81;https=h2.test:82", "https://a.test/", "h2.test:82"},
      {"http=h1.test:81;https=h2.test:82", "http://a.test/", "h1.test:81"},
      {"http=h1.test:81;https=h2.test:82", "ftp://a.test/", "direct"},
      {"HTTP=h1.test:81", "http://a.test/", "h1.test:81"},
      {"one.test:3128", "ftp://a.test/", "one.test:3128"},
      {"one.test:3128", "https://a.test/", "one.test:3128"},
      {"first.test:1;second.test:2", "http://a.test/", "first.test:1"},
      {"", "http://a.test/", "direct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.List) + " " + c.Url);
    // Cleared for each case, because several cases ask for the same protocol and host, and a
    // cached answer would hide the new list.
    Cache->Clear();
    // Resetting Config drops fields set by a previous case, so only ProxyList differs between
    // cases.
    Reader->Config = {};
    Reader->Config.ProxyList = c.List;
    EXPECT_EQ(Decide(c.Url), c.Expected);
  }
}

TEST_F(ProxySettingsRetrieverTest, BypassMasksAndLoopbackGoDirectInTheManualFallback) {
  Script("http://pac.test/proxy.pac");
  Settings->SetProxyByPass("*.corp.test; 10.1.*");
  Reader->LookupError = CAutoProxyDownloadFailed;
  EXPECT_EQ(Decide("http://a.corp.test/x"), "direct");
  EXPECT_EQ(Decide("http://A.CORP.TEST:8080/x"), "direct");
  EXPECT_EQ(Decide("http://10.1.2.3/"), "direct");
  EXPECT_EQ(Decide("http://corp.test/"), "fallback.test:8080");
  EXPECT_EQ(Decide("http://10.2.0.1/"), "fallback.test:8080");
  // With an empty bypass list, loopback names and addresses still go direct, in any letter case.
  Settings->SetProxyByPass("");
  EXPECT_EQ(Decide("http://localhost:8000/"), "direct");
  EXPECT_EQ(Decide("http://127.0.0.1/"), "direct");
  EXPECT_EQ(Decide("http://LocalHost/"), "direct");
  // The failed lookup was still made with the configured script URL and with auto detection off.
  EXPECT_EQ(Reader->LastOptions.AutoConfigUrl, "http://pac.test/proxy.pac");
  EXPECT_FALSE(Reader->LastOptions.AutoDetect);
}

TEST_F(ProxySettingsRetrieverTest, ScriptAnswersAreCachedWithDirectOnesAndSharedByLaterCalls) {
  Script("http://pac.test/proxy.pac");
  Reader->LookupError = 0;
  Reader->LookupList = "pac-proxy.test:3128;other.test:1";
  TKVXPtr<IKVXProxySettings> first = Retriever->ProxySettingsForURL("https://a.test/x");
  EXPECT_TRUE(first->GetActive());
  // Only the first entry of the script's list is used, and the configured credentials ride along.
  EXPECT_EQ(first->GetProxy(), "pac-proxy.test");
  EXPECT_EQ(first->GetLogin(), "bob");
  EXPECT_EQ(Reader->LookupCalls, 1);
  // Same protocol, host and port: the cached object, no further lookup.
  EXPECT_EQ(Retriever->ProxySettingsForURL("HTTPS://A.TEST:443/other").get(), first.get());
  EXPECT_EQ(Reader->LookupCalls, 1);

  Reader->LookupList = "";  // the script said DIRECT
  EXPECT_EQ(Decide("http://b.test/"), "direct");
  EXPECT_EQ(Decide("http://b.test/again"), "direct");
  // Direct answers are cached too: two URLs on b.test cost one lookup.
  EXPECT_EQ(Reader->LookupCalls, 2);
  // An explicit port 81 is a different key from the default port, so this URL needs a new lookup.
  EXPECT_EQ(Decide("http://b.test:81/"), "direct");
  EXPECT_EQ(Reader->LookupCalls, 3);
}

// Untouched settings use the desktop configuration, as in the list test.
TEST_F(ProxySettingsRetrieverTest, DesktopModeLogsWhereTheAnswerCameFrom) {
  test::TLogCapture log;
  Reader->Config.ProxyList = "desk.test:3128";
  // The URL carries user info and a query; the log line must show it reduced to scheme, host and
  // path.
  EXPECT_EQ(Decide("http://user:pw@a.test/path?token=t0k"), "desk.test:3128");
  EXPECT_EQ(Reader->ConfigCalls, 1);
  EXPECT_EQ(Reader->LookupCalls, 0);  // a plain list needs no per-URL lookup
  const std::string all = test::AllLines(log);
  EXPECT_NE(all.find("I Retrieved proxy from IE for url=http://a.test/path "), std::string::npos)
      << all;
  EXPECT_NE(all.find("Usable=True"), std::string::npos);
  EXPECT_NE(all.find("I GetProxyConfigFromIE: "), std::string::npos);
  // None of the URL's password, its query value or the configured password may reach the log.
  EXPECT_EQ(all.find("pw@"), std::string::npos);
  EXPECT_EQ(all.find("t0k"), std::string::npos);
  EXPECT_EQ(all.find("s3cr3t"), std::string::npos);
}

TEST_F(ProxySettingsRetrieverTest, DesktopFailuresTurnToAutoDetectionOrDirect) {
  test::TLogCapture log;
  // A failing configuration read is logged as an error and turns to auto detection, which here
  // answers with a proxy.
  Reader->ConfigError = 5;
  Reader->LookupError = 0;
  Reader->LookupList = "wpad-proxy.test:8080";
  EXPECT_EQ(Decide("http://a.test/"), "wpad-proxy.test:8080");
  EXPECT_TRUE(Reader->LastOptions.AutoDetect);
  EXPECT_NE(test::AllLines(log).find("E GetProxyConfigForCurrentUser failed err=5"),
            std::string::npos);

  // Lookup errors: nothing found is silent, the others are told; both go direct.
  Reader->LookupList.clear();
  for (const uint32_t error : {CAutoProxyDetectionFailed, CAutoProxyBadScript, 99u}) {
    SCOPED_TRACE(error);
    // Cleared so each error code reaches the reader, instead of the direct answer cached by the
    // previous round.
    Cache->Clear();
    Reader->LookupError = error;
    EXPECT_EQ(Decide("http://a.test/"), "direct");
  }
  const std::string all = test::AllLines(log);
  // Of the three codes, one leaves no log line, one is logged as a warning and the unknown 99 as
  // an error.
  EXPECT_EQ(all.find("err=12180"), std::string::npos);
  EXPECT_NE(all.find("W Auto proxy failed err=12166 url=http://a.test/"), std::string::npos);
  EXPECT_NE(all.find("E Auto proxy failed err=99 url=http://a.test/"), std::string::npos);

  // No desktop facilities at all: direct, with the load failure told.
  Cache->Clear();
  // An unavailable reader is not called at all. The retriever goes direct and logs the library
  // load failure.
  Reader->IsAvailable = false;
  const int before = Reader->Calls();
  EXPECT_EQ(Decide("http://a.test/"), "direct");
  EXPECT_EQ(Reader->Calls(), before);
  EXPECT_NE(test::AllLines(log).find("W Failed to load libproxy.so.1, err=126"), std::string::npos);
}

TEST(ProxySettingsRetrieverFactory, MissingCollaboratorsAreAssertions) {
  // A null settings object or a null cache makes construction throw EAbort; the system factory
  // throws on a null cache too.
  EXPECT_THROW(MakeProxySettingsRetrieverFactory(nullptr, MakeKVX<TKVXProxySettingsCache>()),
               EAbort);
  EXPECT_THROW(MakeProxySettingsRetrieverFactory(NewProxySettings(), nullptr), EAbort);
  EXPECT_THROW(MakeKVX<TKVXSystemProxySettingsRetrieverFactory>(nullptr), EAbort);
}

TEST(ProxySettingsRetrieverFactory, TheStartUpFactoryAnswersFromTheConfiguredSettings) {
  TKVXPtr<IKVXProxySettings> settings = NewProxySettings();
  settings->SetUseSystemProxySettings(false);
  settings->SetActive(true);
  settings->SetProxy("manual.test");
  settings->SetPort(3128);
  // MakeProxySettingsRetrieverFactory builds the whole chain from settings and a cache, and a
  // manual configuration comes back as the answer.
  auto factory = MakeProxySettingsRetrieverFactory(settings, MakeKVX<TKVXProxySettingsCache>());
  auto result = factory->CreateProxySettingsRetriever()->ProxySettingsForURL("http://a.test/");
  EXPECT_TRUE(result->GetActive());
  EXPECT_EQ(result->GetProxy(), "manual.test");
}

}  // namespace
}  // namespace kvx
