#include "comm/proxy/KVXProxyEnvironment.h"

#include <gtest/gtest.h>

#include <map>

#include "KVXProxyTestSupport.h"
#include "comm/proxy/KVXProxyListText.h"

namespace kvx {
namespace {

TKVXEnvironmentReader Environment(std::map<std::string, std::string> AValues) {
  return [values = std::move(AValues)](const char* AName) -> std::optional<std::string> {
    if (auto it = values.find(AName); it != values.end()) return it->second;
    return std::nullopt;
  };
}

TEST(ProxyEnvironment, VariablesGiveTheProxyListOrAutoDetection) {
  struct TCase {
    std::map<std::string, std::string> Env;
    const char* List;
  };
  const TCase cases[] = {
      {{}, ""},
      {{{"http_proxy", ""}}, ""},
      {{{"http_proxy", "http://p.test:3128"}}, "http=p.test:3128;ws=p.test:3128"},
      {{{"HTTP_PROXY", "p.test:8080"}}, "http=p.test:8080;ws=p.test:8080"},
      {{{"http_proxy", "low.test:1"}, {"HTTP_PROXY", "up.test:2"}},
       "http=low.test:1;ws=low.test:1"},
      {{{"http_proxy", "http://user:secret@p.test:3128/"}}, "http=p.test:3128;ws=p.test:3128"},
      {{{"https_proxy", "HTTP://s.test"}}, "https=s.test:80;wss=s.test:80"},
      {{{"all_proxy", "a.test:9"}}, "a.test:9"},
      {{{"all_proxy", "a.test:9"}, {"https_proxy", "s.test:443"}},
       "http=a.test:9;ws=a.test:9;https=s.test:443;wss=s.test:443"},
      {{{"http_proxy", "socks5://s.test:1080"}}, ""},
      {{{"http_proxy", "http://p.test:99999"}}, ""},
      {{{"http_proxy", "http://[::1]:3128"}}, ""},
      {{{"http_proxy", "direct://"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    const TKVXCurrentUserProxyConfig config = ProxyConfigFromEnvironment(Environment(c.Env));
    EXPECT_EQ(config.ProxyList, c.List);
    EXPECT_EQ(config.AutoDetect, config.ProxyList.empty());
    EXPECT_EQ(config.AutoConfigUrl, "");
  }
}

TEST(ProxyEnvironment, CredentialsInVariablesNeverReachTheLog) {
  test::TLogCapture log;
  for (const char* value : {"socks5://bob:s3cr3t@s.test:1080", "http://bob:s3cr3t@p.test:bad",
                            "bob:s3cr3t@p.test:3128", "ftp://bob:s3cr3t@f.test"})
    ProxyConfigFromEnvironment(Environment({{"http_proxy", value}}));
  const std::string all = test::AllLines(log);
  EXPECT_NE(all.find("W Proxy variable http_proxy skipped: scheme socks5 is not supported"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("not a proxy address (len=28)"), std::string::npos) << all;
  EXPECT_EQ(all.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(all.find("bob"), std::string::npos);
}

TEST(ProxyEnvironment, NoProxyFormsBecomeHostMasks) {
  struct TCase {
    const char* NoProxy;
    const char* Masks;
  };
  const TCase cases[] = {
      {".a.com", "*.a.com;a.com"},
      {"a.com", "a.com;*.a.com"},
      {"*.b.com", "*.b.com;b.com"},
      {"*", "*"},
      {" a.com , b.com ", "a.com;*.a.com;b.com;*.b.com"},
      {"host.test:8080", "host.test;*.host.test"},
      {"10.1.2.3", "10.1.2.3"},
      {"10.0.0.0/8,192.168.1.0/24,1.2.3.4/32", "10.*;192.168.1.*;1.2.3.4"},
      {"10.0.0.0/12", ""},
      {"[::1],::1,a;b,*.", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NoProxy);
    EXPECT_EQ(NoProxyToBypassList(c.NoProxy), c.Masks);
  }
  // Upper case too, and the masks reach the configuration with any list.
  const auto config = ProxyConfigFromEnvironment(
      Environment({{"NO_PROXY", ".corp.test"}, {"http_proxy", "p.test:1"}}));
  EXPECT_EQ(config.ProxyBypass, "*.corp.test;corp.test");
}

TEST(ProxyListText, PacResultsBecomeProxyLists) {
  struct TCase {
    const char* Result;
    bool Found;
    const char* List;
  };
  const TCase cases[] = {
      {"PROXY a:1; PROXY b:2; DIRECT", true, "a:1;b:2"},
      {"DIRECT", true, ""},
      {"  direct  ", true, ""},
      {"DIRECT; PROXY a:1", true, ""},
      {"proxy a.test", true, "a.test:80"},
      {"HTTP h.test:8080", true, "h.test:8080"},
      {"PROXY a:1;;  ;PROXY\tb:2", true, "a:1;b:2"},
      {"SOCKS s:1080; PROXY a:1", true, "a:1"},
      {"HTTPS h:443; DIRECT", true, ""},
      {"SOCKS5 s:1080", false, ""},
      {"PROXY a:bad", false, ""},
      {"PROXY a:1 b:2", false, ""},
      {"PROXY", false, ""},
      {"nonsense\n\x01", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Result);
    std::string list = "old";
    EXPECT_EQ(PacResultToProxyList(c.Result, list), c.Found);
    EXPECT_EQ(list, c.List);
  }
}

TEST(ProxyListText, ProxyUrlsKeepHostAndPortOnly) {
  struct TCase {
    const char* Url;
    TKVXProxyEntryKind Kind;
    const char* Entry;
  };
  using K = TKVXProxyEntryKind;
  const TCase cases[] = {
      {"http://u:p@h.test:3128/", K::pekProxy, "h.test:3128"},
      {"h.test", K::pekProxy, "h.test:80"},
      {"direct://", K::pekDirect, ""},
      {"socks://s.test:1080", K::pekUnsupported, "socks"},
      {"we!rd://x", K::pekUnsupported, ""},
      {"http://h.test:0", K::pekInvalid, ""},
      {"http://h.test:3128:1", K::pekInvalid, ""},
      {"http://", K::pekInvalid, ""},
      {"http://-h.test", K::pekInvalid, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    std::string entry;
    EXPECT_EQ(ProxyEntryFromUrl(c.Url, entry), c.Kind);
    EXPECT_EQ(entry, c.Entry);
  }
}

TEST(ProxyListText, UrlsForLogsAndScriptsLoseWhatIsPrivate) {
  EXPECT_EQ(UrlForLog("https://u:pw@h.test:8443/a/b?token=1#f"), "https://h.test:8443/a/b");
  EXPECT_EQ(UrlForLog("http://h.test"), "http://h.test");
  EXPECT_EQ(UrlForPacScript("https://u:pw@h.test/a?token=1"), "https://h.test/");
  EXPECT_EQ(UrlForPacScript("WSS://h.test:9/x"), "WSS://h.test:9/");
  EXPECT_EQ(UrlForPacScript("http://u@h.test/a?q=1"), "http://h.test/a?q=1");
  EXPECT_EQ(DescribeForLog("AB"), "len=2 hex=4142");
  EXPECT_EQ(DescribeForLog(""), "len=0");
}

TEST(ProxyListText, MasksMatchLikeFileNames) {
  struct TCase {
    const char* Text;
    const char* Mask;
    bool IgnoreCase;
    bool Match;
  };
  const TCase cases[] = {
      {"a.corp.test", "*.corp.test", true, true},
      {"corp.test", "*.corp.test", true, false},
      {"A.Corp.Test", "*.corp.test", true, true},
      {"A.Corp.Test", "*.corp.test", false, false},
      {"10.1.2.3", "10.1.*", true, true},
      {"abc", "a?c", false, true},
      {"ac", "a?c", false, false},
      {"", "*", false, true},
      {"abcabd", "*ab?", false, true},
      {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*c", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " ~ " + c.Mask);
    EXPECT_EQ(MatchesMask(c.Text, c.Mask, c.IgnoreCase), c.Match);
  }
}

}  // namespace
}  // namespace kvx
