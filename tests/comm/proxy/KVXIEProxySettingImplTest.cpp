#include "comm/proxy/KVXIEProxySettingImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KVXProxyTestSupport.h"
#include "comm/proxy/KVXSystemProxyReaderImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

TEST(IEProxySetting, ParseProxyListPicksTheProtocolsEntry) {
  struct TCase {
    const char* List;
    const char* Protocol;
    const char* Host;
    int Port;
  };
  // An entry without protocol= serves any protocol, as with ftp on "h.test:3128", and the protocol
  // match ignores case. With a tagged list, ftp and an untagged entry for https give nothing, and
  // a port that is not a number gives 0.
  const TCase cases[] = {
      {"", "http", "", 0},
      {"h.test:3128", "ftp", "h.test", 3128},
      {"h.test", "http", "h.test", 0},
      {"http://h.test:81/", "http", "h.test", 81},
      {"a.test:1;b.test:2", "http", "a.test", 1},
      {" a.test:1 ; b.test:2", "http", "a.test", 1},
      {"http=a.test:1;https=b.test:2", "HTTPS", "b.test", 2},
      {"http=a.test:1;https=b.test:2", "ftp", "", 0},
      {"http=a.test:1;b.test:2", "https", "", 0},
      {"https = b.test:2", "https", "b.test", 2},
      {"h.test:port", "http", "h.test", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.List) + " / " + c.Protocol);
    // Starting from "old" and -1 shows that every case writes both outputs, even when nothing
    // matches.
    std::string host = "old";
    int port = -1;
    TKVXIEProxySetting::ParseProxyList(c.List, c.Protocol, host, port);
    EXPECT_EQ(host, c.Host);
    EXPECT_EQ(port, c.Port);
  }
}

TEST(IEProxySetting, IsBypassedByLoopbackAndMasks) {
  struct TCase {
    const char* Url;
    const char* List;
    bool Bypassed;
  };
  // Loopback names bypass even with an empty list; * matches any run of characters and ? exactly
  // one, the match ignores case, entries split on ; with spaces around them, and "*.corp.test"
  // needs the dot, so it does not match corp.test itself.
  const TCase cases[] = {
      {"http://localhost/", "", true},
      {"https://LOCALHOST:8443/x", "", true},
      {"http://127.0.0.1:81/", "  ", true},
      {"http://a.test/", "", false},
      {"http://a.test/", "   ", false},
      {"http://www.Corp.Test/", "*.corp.test", true},
      {"http://corp.test/", "*.corp.test", false},
      {"http://10.1.2.3/", "other.test; 10.1.*", true},
      {"http://10.11.2.3/", "10.1.*", false},
      {"http://a1.test/", "a?.test", true},
      {"http://a12.test/", "a?.test", false},
      {"http://anything.test/", "*", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Url) + " / " + c.List);
    EXPECT_EQ(TKVXIEProxySetting::IsBypassed(c.Url, c.List), c.Bypassed);
  }
}

TEST(IEProxySetting, DesktopConfigurationBecomesSettings) {
  auto reader = MakeKVX<test::TFakeProxyReader>();
  reader->Config.AutoConfigUrl = "http://wpad.test/wpad.dat";
  reader->Config.ProxyList = "http=h.test:81";
  reader->Config.ProxyBypass = "*.corp.test";
  auto ie = MakeKVX<TKVXIEProxySetting>(reader);
  TKVXPtr<IKVXProxySettings> s = ie->GetProxyConfigFromIE("http://a.test/");
  EXPECT_TRUE(s->GetActive());
  EXPECT_FALSE(s->GetAutoDetect());
  EXPECT_TRUE(s->GetUseAutoConfigUrl());
  EXPECT_EQ(s->GetAutoConfigUrl(), "http://wpad.test/wpad.dat");
  EXPECT_EQ(s->GetProxy(), "h.test");
  EXPECT_EQ(s->GetPort(), 81);
  EXPECT_EQ(s->GetProxyByPass(), "*.corp.test");
  std::string host;
  int port = 0;
  // With an empty URL the lookup aborts instead of returning a proxy.
  EXPECT_THROW(ie->GetHTTPProxySettings(s, "", host, port), EAbort);
}

// The real reader parts for scripts, with a record of the script URL it was given.
class TRecordingReader : public TKVXInterfacedObject, public IKVXSystemProxyReader {
 public:
  // Wraps a real reader whose lookup callback returns nothing for any name, with real script
  // fetching and evaluation.
  TRecordingReader()
      : FReal(MakeKVX<TKVXSystemProxyReader>([](const char*) { return std::nullopt; }, nullptr,
                                             NewPacScriptFetcher(nullptr, 5000),
                                             NewPacEvaluator())) {}
  bool Available() override { return true; }
  uint32_t GetLastError() override { return 0; }
  uint32_t GetProxyConfigForCurrentUser(TKVXCurrentUserProxyConfig& AConfig) override {
    return FReal->GetProxyConfigForCurrentUser(AConfig);
  }
  uint32_t GetProxyForUrl(const std::string& AURL, const TKVXAutoProxyOptions& AOptions,
                          std::string& AProxyList) override {
    // Records the script URL before delegating, so every lookup leaves its fetched URL, even one
    // that fails.
    ScriptUrls.push_back(AOptions.AutoConfigUrl);
    return FReal->GetProxyForUrl(AURL, AOptions, AProxyList);
  }
  std::vector<std::string> ScriptUrls;

 private:
  TKVXPtr<IKVXSystemProxyReader> FReal;
};

TEST(IEProxySetting, ALocalScriptIsServedOnLoopbackForTheLookupOnly) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kvx-pac-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(KVX_TEST_SOURCE_DIR) + "/comm/proxy/fixtures/proxy.pac",
                             dir / "my proxy.pac",
                             std::filesystem::copy_options::overwrite_existing);
  auto reader = MakeKVX<TRecordingReader>();
  auto ie = MakeKVX<TKVXIEProxySetting>(reader);
  TKVXPtr<IKVXProxySettings> settings = NewProxySettings();
  settings->SetUseAutoConfigUrl(true);
  settings->SetProxy("fallback.test");
  settings->SetPort(8080);
  struct TCase {
    std::string ScriptUrl;
    const char* Url;
    const char* Host;
    int Port;
  };
  const std::string path = (dir / "my proxy.pac").string();
  // Script locations as a file URL, with a %20 escape, with an upper-case scheme and localhost
  // host, as a bare path, as a missing file and as a relative path; the last two fall back to
  // fallback.test:8080.
  const TCase cases[] = {
      {"file://" + path, "http://www.a.test/", "pac-proxy.test", 3128},
      {"file://" + std::string(dir.string()) + "/my%20proxy.pac", "http://10.2.3.4/", "inner.test",
       8080},
      {"FILE://localhost" + path, "http://host.intranet.test/", "", 0},
      {path, "http://www.a.test/", "pac-proxy.test", 3128},
      {"file:///nonexistent/proxy.pac", "http://www.a.test/", "fallback.test", 8080},
      {"relative/proxy.pac", "http://www.a.test/", "fallback.test", 8080},
  };
  test::TLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ScriptUrl);
    settings->SetAutoConfigUrl(c.ScriptUrl);
    std::string host;
    int port = -1;
    ie->GetHTTPProxySettings(settings, c.Url, host, port);
    EXPECT_EQ(host, c.Host);
    EXPECT_EQ(port, c.Port);
    // Fetched from 127.0.0.1 under the file's name, from a port at the top of the range.
    const std::string& fetched = reader->ScriptUrls.back();
    int served = 0;
    ASSERT_EQ(std::sscanf(fetched.c_str(), "http://127.0.0.1:%d/", &served), 1) << fetched;
    // The relative path skips the port, file-name and shutdown checks.
    if (c.ScriptUrl.find("relative") != 0) {
      EXPECT_GE(served, 10000);
      EXPECT_LE(served, 50000);
      EXPECT_EQ(
          fetched.substr(fetched.rfind('/')),
          c.ScriptUrl.find("nonexistent") == std::string::npos ? "/my%20proxy.pac" : "/proxy.pac");
      EXPECT_EQ(test::ConnectLoopback(served), -1) << "the server must be stopped afterwards";
    }
  }
  // At least one failing lookup is logged as a warning with its error code and the URL looked up.
  EXPECT_NE(test::AllLines(log).find("W Auto proxy failed err=12167 url=http://www.a.test/"),
            std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvx
