// The client communicator end to end against the fake meeting server on 127.0.0.1, over TCP
// frames, QUIC (the test server relaying to the peer's loopback adapter) and the HTTP/1.x tunnel,
// and nlAuto falling back to the tunnel when UDP goes nowhere.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "KVXCommunicatorTestSupport.h"
#include "KVXFakeMeetingAccount.h"
#include "KVXQuicMeetingRelay.h"
#include "KVXTestChild.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/message/KVXCommMsg.h"
#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "comm/network/quic/KVXQuicNetworkClient.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXPinnedCerts.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

using test::CMeetingID;
using test::CPassword;
using test::Sha256Hex;

// Selects which peer StartPeer runs: TCP uses the TCP adapter script, Quic uses the fake server
// behind a TQuicMeetingRelay, and Tunnel uses the fake server with its tunnel adapter.
enum class ELayer { TCP, Quic, Tunnel };

// A UDP socket that takes every datagram and answers none.
struct TUdpBlackHole {
  explicit TUdpBlackHole(uint16_t APort) {
    Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(APort);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound is false when the socket could not be made or the port is already taken; the fallback
    // test then stops at its ASSERT_TRUE.
    Bound = ::bind(Fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~TUdpBlackHole() { ::close(Fd); }
  int Fd = -1;
  bool Bound = false;
};

class ClientCommunicatorPeerTest : public ::testing::Test, public test::TCommunicatorFixture {
 protected:
  // Every test starts from the test PKI's root, an empty validated-certificate cache and no pinned
  // certificates, so a certificate accepted in one test cannot carry over to the next.
  ClientCommunicatorPeerTest() {
    RegisterNetworkClientCreators();
    RegisterQuicNetworkClient();
    SetTrustedRootsFile(test::TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
    SetPinnedCertificates(nullptr);
    Server.SetAddress("127.0.0.1");
    Server.SetLogin("bob@example.com");
    Server.SetPassword(CPassword);
  }
  void TearDown() override {
    for (auto& c : Communicators) c->Finalize();
    // Undoes the short handshake timeout the fallback test sets, so it does not stay in force for
    // later tests.
    SetQuicHandshakeTimeout(0);
    GetValidatedCertCache()->Clear();
    // Checked after every test, so any code path that writes this text to the log fails the test
    // that ran it.
    EXPECT_FALSE(Log.Log->Contains("ssw0rd"));
  }

  // Starts the peer for ALayer; the port the communicator connects to goes to the server record.
  void StartPeer(ELayer ALayer, const std::vector<std::string>& AAnswers,
                 const std::string& AMeetingID = CMeetingID) {
    const std::string peers = std::string(KVX_TEST_SOURCE_DIR) + "/peers/";
    // -B keeps Python from writing bytecode files next to the peer scripts.
    std::vector<std::string> args = {"/usr/bin/python3", "-B"};
    if (ALayer == ELayer::TCP) {
      args.insert(args.end(), {peers + "meeting_tcp_adapter.py", "--adapter", "tcp"});
    } else {
      args.push_back(peers + "fake_meeting_server.py");
      if (ALayer == ELayer::Tunnel) args.insert(args.end(), {"--adapter", "tunnel"});
    }
    // The session id 42 is what the join test later expects as the client's site and session.
    args.insert(args.end(), {"--meeting-id", AMeetingID, "--session-id", "42"});
    // Each answer becomes its own --answer argument. The refusal test passes one answer for each
    // communicator it connects in turn.
    for (const auto& a : AAnswers) args.insert(args.end(), {"--answer", a});
    // ASSERT inside a helper only leaves the helper; the calling test goes on and fails at its
    // next check.
    ASSERT_GT(Peer.StartPeer(args), 0);
    if (ALayer == ELayer::Quic) {
      // QUIC reaches the peer through the relay, which uses the loopback certificate and forwards
      // to the peer's port. The server record therefore points at the relay instead of the peer.
      Relay = std::make_unique<test::TQuicMeetingRelay>(
          test::TestPKI().Loopback.Chain, test::TestPKI().Loopback.Key, uint16_t(Peer.Port()));
      Server.SetTCPPort(Relay->Port());
    } else {
      Server.SetTCPPort(Peer.Port());
    }
  }
  // The next event of the peer with that name; its decoding errors fail the test.
  nlohmann::json NextEvent(const std::string& AName) {
    // Empty lines and lines that are not JSON objects are skipped. A malformed JSON line makes
    // parse throw, which fails the test.
    for (;;) {
      const auto line = Peer.ReadLine(std::chrono::seconds(20));
      // When no line arrives within 20 seconds, a null JSON is returned, so every field check on
      // it fails.
      if (!line) return {};
      if (line->empty() || (*line)[0] != '{') continue;
      const auto event = nlohmann::json::parse(*line);
      // An error event fails the test, but the search goes on, so the event asked for can still be
      // returned.
      EXPECT_NE(event["event"], "error") << *line;
      if (event["event"] == AName) return event;
    }
  }

  // The client's log, for the message of a failed join.
  std::string LogText() {
    std::string text;
    for (const auto& line : Log.Lines())
      if (line.rfind("D \xE2\x8F\xB1", 0) != 0) text += line.substr(0, 200) + "\n";
    return text;
  }

  test::TLogCapture Log;
  test::TTestPeer Peer;
  std::unique_ptr<test::TQuicMeetingRelay> Relay;
  TKVXServer Server;
};

struct TLayerCase {
  ELayer Layer;
  // Name is both the expected NetworkLayer context text and the suffix of the parameterised test's
  // name.
  TKVXNetworkLayer NetworkLayer;
  const char* Name;
};

class ClientCommunicatorLayerPeerTest : public ClientCommunicatorPeerTest,
                                        public ::testing::WithParamInterface<TLayerCase> {};

TEST_P(ClientCommunicatorLayerPeerTest, JoinsAuthenticatesAndLeaves) {
  StartPeer(GetParam().Layer, {"success:0x13"});
  auto c = NewCommunicator(GetParam().NetworkLayer);
  // true asks for a forced join; it is checked below as the call's force field.
  c->Connect("Zo\xC3\xAB Smith", Server, true, CMeetingID);

  const auto call = NextEvent("call");
  EXPECT_EQ(call["op"], "AuthenticateUser");
  EXPECT_EQ(call["login"], "bob@example.com");
  EXPECT_EQ(call["nickname"], "Zo\xC3\xAB Smith");
  EXPECT_EQ(call["force"], true);
  // The server receives only the SHA-256 hex of the password, never the password itself.
  EXPECT_EQ(call["password_sha256"], Sha256Hex(CPassword));
  // The framework speaks from site 42.
  EXPECT_EQ(call["source"].get<std::string>().rfind("42.", 0), 0u);

  // Connected is raised on the main loop. Wait for it, then drain the loop so anything queued
  // behind it runs before the checks.
  ASSERT_TRUE(WaitEvents(1));
  testing::DrainMainLoop();
  EXPECT_EQ(Events, std::vector<std::string>{"Connected"});
  EXPECT_EQ(c->GetMySessionID(), 42);
  EXPECT_EQ(Context->LocalSessionID(), 42);
  const auto qos = Supports<IKVXNetworkMonitor>(Context->GetContextObjectIntf("QoSManager"));
  ASSERT_TRUE(qos);
  EXPECT_EQ(qos->GetID(), 42);
  EXPECT_EQ(ContextText("NetworkLayer"), GetParam().Name);

  // Disconnect sends the server a DisconnectUser call carrying the session id the peer assigned.
  c->Disconnect();
  const auto bye = NextEvent("call");
  EXPECT_EQ(bye["op"], "DisconnectUser");
  EXPECT_EQ(bye["session"], 42);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, ClientCommunicatorLayerPeerTest,
    ::testing::Values(TLayerCase{ELayer::TCP, TKVXNetworkLayer::nlTCP, "TCP"},
                      TLayerCase{ELayer::Quic, TKVXNetworkLayer::nlQuic, "Quic"},
                      TLayerCase{ELayer::Tunnel, TKVXNetworkLayer::nlHTTP1, "Https"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(ClientCommunicatorPeerTest, ServerRefusalsBecomeRejectCodes) {
  // Refusal codes 1 and 2 both give reject 2, and code 4 gives reject 0. The cases are not in code
  // order, so the peer must answer in the order given.
  const std::pair<int, std::string> cases[] = {{1, "Rejected 2"},
                                               {2, "Rejected 2"},
                                               {3, "Rejected 6"},
                                               {5, "Rejected 8"},
                                               {4, "Rejected 0"}};
  std::vector<std::string> answers;
  // All answers go to one peer, and each communicator below consumes the next one.
  for (const auto& [code, event] : cases) answers.push_back("fail:" + std::to_string(code));
  StartPeer(ELayer::TCP, answers);
  for (const auto& [code, event] : cases) {
    Events.clear();
    auto c = NewCommunicator(TKVXNetworkLayer::nlTCP);
    c->Connect("Bob", Server, false, CMeetingID);
    ASSERT_TRUE(WaitEvents(1)) << code;
    EXPECT_EQ(Events, std::vector<std::string>{event}) << code;
    // Finalized before the next round, so only one communicator talks to the peer at a time.
    c->Finalize();
  }
}

TEST_F(ClientCommunicatorPeerTest, AnswersFromAnotherSiteAreDroppedAndTheServersIsTakenOnce) {
  const std::string fromSite7 = " from 7.5 dropped: only the server answers";
  const std::string toQoS =
      "W TKVXCommNetworkInformationExchanger.Receive from 7.1042 dropped: not the peer";
  // Each step is one scripted server action paired with the warning it must cause. An empty
  // warning means the message is accepted.
  const std::pair<const char*, std::string> steps[] = {
      {"forge-success:7", "W TKVXCommFrameworkClient.AuthenticateSuccess" + fromSite7},
      {"forge-fail:7:2", "W TKVXCommFrameworkClient.AuthenticationFail" + fromSite7},
      {"forge-qos:7", toQoS},
      {"forge-p:7", toQoS},
      {"success:0", ""},  // the server's own: taken
      {"success:0",
       "W TKVXCommFrameworkClient.AuthenticateSuccess from 0.100 dropped: no authentication "
       "awaits it"},
  };
  std::string script;
  std::map<std::string, size_t> drops;  // log line, times
  for (const auto& [step, dropped] : steps) {
    // The steps are joined into one comma-separated answer, played over a single connection.
    script += (script.empty() ? "" : ",") + std::string(step);
    // forge-qos and forge-p cause the same line, so drops counts it twice. The first success:0
    // adds nothing.
    if (!dropped.empty()) ++drops[dropped];
  }
  StartPeer(ELayer::TCP, {script});
  auto c = NewCommunicator(TKVXNetworkLayer::nlTCP);
  c->Connect("Bob", Server, false, CMeetingID);
  auto count = [&](const std::string& ALine) {
    const auto lines = Log.Lines();
    return size_t(std::count(lines.begin(), lines.end(), ALine));
  };
  // Waits up to 60 seconds until every expected line has appeared at least as often as counted.
  // The exact check below then shows that none appeared more often.
  ASSERT_TRUE(testing::PumpUntil(
      [&] {
        for (const auto& [line, times] : drops)
          if (count(line) < times) return false;
        return true;
      },
      std::chrono::seconds(60)))
      << LogText();
  testing::DrainMainLoop();
  // Only the server's first success connects; the forged messages and the second success raise
  // nothing.
  EXPECT_EQ(Events, std::vector<std::string>{"Connected"});
  for (const auto& [line, times] : drops) EXPECT_EQ(count(line), times) << line;
}

TEST_F(ClientCommunicatorPeerTest, AMeetingIDWithoutAtJoinsWithTheEmptyKey) {
  // The peer is started with the same id the client joins, so its meeting check passes even though
  // the id has no @.
  StartPeer(ELayer::TCP, {"success:0"}, "no-at-sign");
  auto c = NewCommunicator(TKVXNetworkLayer::nlTCP);
  c->Connect("Bob", Server, false, "no-at-sign");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events, std::vector<std::string>{"Connected"});
}

TEST_F(ClientCommunicatorPeerTest, AutoFallsBackToTheTunnelWhenUdpGoesNowhere) {
  for (const bool blackHole : {true, false}) {
    SCOPED_TRACE(blackHole ? "black hole" : "closed port");
    // Each round starts its own peer and drops any relay, so nothing is left from the previous
    // round.
    Peer.Stop();
    Relay = nullptr;
    StartPeer(ELayer::Tunnel, {"success:0"});
    // Same port number as the tunnel's TCP port: QUIC tries it first.
    std::unique_ptr<TUdpBlackHole> hole;
    if (blackHole) {
      // On the same port number over UDP, QUIC's datagrams vanish without reply. In the
      // closed-port round, nothing listens on UDP at all.
      hole = std::make_unique<TUdpBlackHole>(uint16_t(Peer.Port()));
      ASSERT_TRUE(hole->Bound);
    }
    // A short handshake timeout lets nlAuto give up on QUIC quickly in both rounds.
    SetQuicHandshakeTimeout(300);
    Events.clear();
    auto c = NewCommunicator(TKVXNetworkLayer::nlAuto);
    c->Connect("Bob", Server, false, CMeetingID);
    ASSERT_TRUE(WaitEvents(1));
    testing::DrainMainLoop();
    EXPECT_EQ(Events, std::vector<std::string>{"Connected"}) << LogText();
    EXPECT_EQ(ContextText("NetworkLayer"), "Https");
    // hole is released at the end of each iteration, which frees the UDP port before the next peer
    // starts.
    c->Finalize();
  }
}

}  // namespace
}  // namespace kvx
