// The proxy manager through a real proxy: Debian's squid on 127.0.0.1, forwarding plain
// requests and tunnelling TLS with CONNECT to a Python origin.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "KVXPythonPeer.h"
#include "KVXSquidProxy.h"
#include "KVXTestPKI.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/proxy/KVXProxyManager.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

using test::TestPKI;

class KVXSquidProxyPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::TKVXSquidProxy::Available()) return;
    const auto& pki = TestPKI();
    Origin = new test::TKVXPythonPeer(
        "http_origin.py",
        {"--listen", "plain:plain", "--listen", "tls:tls:" + pki.Host.Chain + ":" + pki.Host.Key,
         "--listen", "other:tls:" + pki.OtherHost.Chain + ":" + pki.OtherHost.Key});
    Squid = new test::TKVXSquidProxy(
        std::map<std::string, std::string>{{test::TKVXTestPKI::HostName, "127.0.0.1"}});
  }
  static void TearDownTestSuite() {
    delete Squid;
    delete Origin;
    Squid = nullptr;
    Origin = nullptr;
  }
  void SetUp() override {
    if (!test::TKVXSquidProxy::Available())
      GTEST_SKIP() << "squid is not installed (" << test::TKVXSquidProxy::Binary
                   << "): scripts/install-deps.sh installs it";
    ASSERT_TRUE(Origin->Ready());
    ASSERT_TRUE(Squid->Ready()) << Squid->OutputText();
    Origin->Drain();
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
    Manager = MakeKVX<TKVXProxyManager>();
    Manager->SetProxySettings(MakeKVX<test::TKVXFixedProxyRetriever>("127.0.0.1", Squid->Port));
  }
  static std::string TlsURL(const char* AListener) {
    return std::string("https://") + test::TKVXTestPKI::HostName + ":" +
           std::to_string(Origin->Port(AListener)) + "/chunked?n=5000";
  }

  static test::TKVXPythonPeer* Origin;
  static test::TKVXSquidProxy* Squid;
  TKVXPtr<TKVXProxyManager> Manager;
};
test::TKVXPythonPeer* KVXSquidProxyPeerTest::Origin = nullptr;
test::TKVXSquidProxy* KVXSquidProxyPeerTest::Squid = nullptr;

TEST_F(KVXSquidProxyPeerTest, ProxiedAndTunnelledThroughSquid) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(Origin->Port("plain")) + "/gzip";
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "compressed hello ";
  EXPECT_EQ(Manager->Get(plain), expected);
  auto forwarded = Origin->Next("REQ ");
  ASSERT_TRUE(forwarded);
  EXPECT_EQ((*forwarded)["target"], "/gzip");
  EXPECT_TRUE(test::RecordedField(*forwarded, "Via"));  // squid's mark

  const std::string tunnelled = Manager->Get(TlsURL("tls"));
  EXPECT_EQ(tunnelled.size(), 5000u);
  EXPECT_EQ((*Origin->Next("REQ "))["target"], "/chunked?n=5000");

  // The target's certificate is checked, not the proxy.
  try {
    Manager->Get(TlsURL("other"));
    FAIL() << "no exception";
  } catch (const EIdOSSLUnderlyingCryptoError& e) {
    EXPECT_EQ(e.Reason(), TKVXTLSFailureReason::tfrChainOrHost);
  }

  const auto log = Squid->AccessLogWith(" GET " + plain);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find(" CONNECT test.kvx.example:") != std::string::npos;
  }));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return l.find(" GET " + plain) != std::string::npos;
  }));
}

}  // namespace
}  // namespace kvx
