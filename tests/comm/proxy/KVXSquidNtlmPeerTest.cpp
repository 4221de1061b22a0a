// NTLM through a real proxy, squid with its ntlm_fake_auth helper (it takes any password and
// logs the user), started by the test: one manager over many requests, a manager started with
// the scheme an earlier connection negotiated, and the HTTP/1.x tunnel, whose every replacement
// is a new connection through the proxy.
#include <algorithm>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "KVXPythonPeer.h"
#include "KVXSquidProxy.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "KVXTunnelTestSupport.h"
#include "comm/network/tunnel/KVXHTTPTunnelClient.h"
#include "comm/proxy/KVXProxyManager.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

using test::TestPKI;
using test::TKVXPythonPeer;

// Always supplies the same domain-qualified login and password and counts how often it was asked,
// so tests can tell reused or configured credentials apart from prompts.
class TCountingRequester : public TKVXInterfacedObject, public IKVXLoginPasswordRequester {
 public:
  bool Request(std::string_view, std::string& ALogin, std::string& APassword,
               const TKVXPtr<IKVXLoginPasswordValidator>&) override {
    ++Prompts;
    ALogin = "KVX\\alice";
    APassword = "s3cret";
    return true;
  }
  int Prompts = 0;
};

class KVXSquidNtlmPeerTest : public ::testing::Test {
 protected:
  // Skips when the proxy binary is missing. The origin listens both plain and over TLS. The proxy
  // maps the test host name to loopback and admits only requests that passed NTLM authentication,
  // so any other request gets a 407 answer.
  void SetUp() override {
    if (!test::TKVXSquidProxy::Available())
      GTEST_SKIP() << "squid is not installed (" << test::TKVXSquidProxy::Binary
                   << "): scripts/install-deps.sh installs it";
    const auto& pki = TestPKI();
    Origin = std::make_unique<TKVXPythonPeer>(
        "http_origin.py",
        std::vector<std::string>{"--listen", "plain:plain", "--listen",
                                 "tls:tls:" + pki.Host.Chain + ":" + pki.Host.Key});
    ASSERT_TRUE(Origin->Ready());
    Squid = std::make_unique<test::TKVXSquidProxy>(
        std::map<std::string, std::string>{{test::TKVXTestPKI::HostName, "127.0.0.1"}},
        "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n"
        "acl authenticated proxy_auth REQUIRED\n",
        "http_access allow authenticated\nhttp_access deny all");
    ASSERT_TRUE(Squid->Ready()) << Squid->OutputText();
    // TLS to the origin must validate against the test root. Clearing the validated-certificate
    // cache keeps an earlier test's verdict from deciding.
    SetTrustedRootsFile(pki.RootCert);
    GetValidatedCertCache()->Clear();
  }
  // Always answers with the proxy's loopback port and the given credentials; with empty
  // credentials the manager must ask the requester.
  TKVXPtr<IKVXProxySettingsRetriever> Retriever(const std::string& ALogin = "",
                                                const std::string& APassword = "") {
    return MakeKVX<test::TKVXFixedProxyRetriever>("127.0.0.1", Squid->Port, ALogin, APassword);
  }
  std::string PlainURL() const {
    return "http://127.0.0.1:" + std::to_string(Origin->Port("plain")) + "/hello";
  }
  std::string TlsURL() const {
    return std::string("https://") + test::TKVXTestPKI::HostName + ":" +
           std::to_string(Origin->Port("tls")) + "/hello";
  }
  // Access log lines with AText of requests squid let through for alice ("KVX\alice",
  // escaped), once there are at least AAtLeast of them (squid logs a tunnel when it closes) or
  // as many as there are after the wait.
  size_t AllowedForAlice(const std::string& AText, size_t AAtLeast) {
    // Polls every 20 ms for up to 30 s, because the proxy writes a tunnel's line only when the
    // tunnel closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const auto log = Squid->AccessLog();
      const auto n = size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
        // A line counts only when it contains the text, names alice and is not a 407 challenge.
        return l.find(AText) != std::string::npos && l.find("alice") != std::string::npos &&
               l.find("/407 ") == std::string::npos;
      }));
      if (n >= AAtLeast || std::chrono::steady_clock::now() > deadline) return n;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::unique_ptr<TKVXPythonPeer> Origin;
  std::unique_ptr<test::TKVXSquidProxy> Squid;
};

TEST_F(KVXSquidNtlmPeerTest, OneManagerAnswersEveryRequestAfterOnePrompt) {
  auto requester = MakeKVX<TCountingRequester>();
  auto manager = MakeKVX<TKVXProxyManager>();
  manager->SetProxySettings(Retriever());
  manager->SetLoginPasswordRequester(requester);
  // Plain and TLS requests alternate through one manager. The credentials from the single prompt
  // serve all four requests after NTLM is negotiated, so the log should show two allowed GETs and
  // two CONNECTs.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(manager->Get(i % 2 ? TlsURL() : PlainURL()), "hello");
  }
  EXPECT_EQ(requester->Prompts, 1);
  EXPECT_EQ(manager->GetAuthType(), "NTLM");
  manager = nullptr;  // its last tunnel closes
  // These checks come after the release because CONNECT lines appear only once their tunnel has
  // closed.
  EXPECT_EQ(AllowedForAlice(" GET " + PlainURL(), 2), 2u);
  EXPECT_EQ(AllowedForAlice(" CONNECT test.kvx.example:", 2), 2u);
}

TEST_F(KVXSquidNtlmPeerTest, AManagerStartedWithTheSchemeUsesTheConfiguredCredentials) {
  auto requester = MakeKVX<TCountingRequester>();
  auto manager = MakeKVX<TKVXProxyManager>();
  manager->SetProxySettings(Retriever("KVX\\alice", "s3cret"));
  manager->SetLoginPasswordRequester(requester);
  // Setting the scheme in advance, together with configured credentials, lets the manager
  // authenticate without ever asking the requester.
  manager->SetAuthType("NTLM");
  EXPECT_EQ(manager->Get(TlsURL()), "hello");
  EXPECT_EQ(manager->Get(PlainURL()), "hello");
  EXPECT_EQ(requester->Prompts, 0);
  manager = nullptr;
  EXPECT_EQ(AllowedForAlice(" GET " + PlainURL(), 1), 1u);
  EXPECT_EQ(AllowedForAlice(" CONNECT test.kvx.example:", 1), 1u);
}

TEST_F(KVXSquidNtlmPeerTest, TunnelReplacementsAuthenticateEachNewConnection) {
  test::TLogCapture log;
  auto peer = std::make_unique<TKVXPythonPeer>(
      "http_tunnel.py", std::vector<std::string>{"--cert", TestPKI().Loopback.Chain, "--key",
                                                 TestPKI().Loopback.Key});
  ASSERT_TRUE(peer->Ready());
  auto received = MakeKVX<test::TCollectingReceiver>();
  auto tunnel = NewIdThread<TKVXHTTPTunnelClientMgr>(false, nullptr);
  tunnel->SetSecurity(true, "");
  tunnel->SetMsgReceiver(received);
  // The 200 messages below, of 400 to 1196 bytes each, add up to 159600 bytes, far beyond this
  // limit. Each side is expected to replace its connection at least three times.
  tunnel->SetMaxContentLength(40000);
  auto requester = MakeKVX<TCountingRequester>();
  // Both sides get configured credentials and the same requester, so every replacement connection
  // must authenticate again without a prompt.
  for (TKVXBaseHTTPTunnelClient* side : {&tunnel->ReceiveClient(), &tunnel->SendClient()}) {
    side->SetProxySettings(Retriever("KVX\\alice", "s3cret"));
    side->SetLoginPasswordRequester(requester);
  }
  TKVXServer server;
  server.SetAddress("127.0.0.1");
  server.SetTCPPort(peer->Port("tunnel"));
  server.SetLogin("alice@example.org");
  ASSERT_TRUE(tunnel->Connect("alice", server, "Linux", "m"));
  EXPECT_EQ(tunnel->SendClient().GetAuthType(), "NTLM");  // handed over by the receive side

  std::vector<TKVXBytes> sent;
  for (uint32_t i = 0; i < 200; ++i) sent.push_back(test::Numbered(i, 400 + i * 4));
  EXPECT_TRUE(test::SendEachThroughTheTunnel(*tunnel, sent));
  const auto got = received->WaitFor(sent.size());
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i], sent[i]) << i;
  // Reconnects are counted from the captured log lines, and these counts set how many CONNECT
  // lines the proxy must show.
  const test::TTunnelReconnects reconnects = test::CountTunnelReconnects(log.Lines());
  EXPECT_GE(reconnects.Send, 3u);
  EXPECT_GE(reconnects.Receive, 3u);
  EXPECT_TRUE(tunnel->GetConnected());
  EXPECT_EQ(requester->Prompts, 0);
  tunnel->Disconnect();
  // Each connection of each side, the first ones and every replacement, was a tunnel of its own.
  const size_t connections = 2 + reconnects.Send + reconnects.Receive;
  EXPECT_EQ(AllowedForAlice(" CONNECT 127.0.0.1:", connections), connections);
}

}  // namespace
}  // namespace kvx
