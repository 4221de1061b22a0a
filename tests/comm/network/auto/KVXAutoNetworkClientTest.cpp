/*
 * Tests the client that tries QUIC first and falls back to HTTP/1, using two scripted doubles and
 * a recording owner. Each fixture test plays the inner clients' side by calling the callback the
 * auto client handed to a double's Connect, then checks which double gets sends, what the owner
 * hears and what is logged. The last test uses the real clients instead: a QUIC server whose
 * certificate names another host, and a TCP server on the same port that never replies. It checks
 * that Finalize returns quickly while the fallback is still connecting.
 */
#include "comm/network/auto/KVXAutoNetworkClientImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KVXNetworkClientTestDoubles.h"
#include "KVXQuicTestServer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "KVXThreadsTestUtils.h"
#include "comm/network/quic/KVXQuicNetworkClientImpl.h"
#include "comm/network/tunnel/KVXHTTP1NetworkClientImpl.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

using test::TRecordingCallback;
using test::TScriptedNetworkClient;

class KVXAutoNetworkClientTest : public ::testing::Test {
 protected:
  // The doubles carry the names "Quic" and "Https". GetNetworkLayerName reports the selected one's
  // name, so tests expect "Https" after a fallback.
  TKVXPtr<TScriptedNetworkClient> Quic = MakeKVX<TScriptedNetworkClient>("Quic");
  TKVXPtr<TScriptedNetworkClient> Http1 = MakeKVX<TScriptedNetworkClient>("Https");
  TKVXPtr<TKVXAutoNetworkClient> Auto = MakeKVX<TKVXAutoNetworkClient>(Quic, Http1);
  TKVXPtr<TRecordingCallback> Owner = MakeKVX<TRecordingCallback>();
  TKVXPtr<IKVXProperties> Params = NewProperties().Put("meetingid", "7");
  test::TLogCapture Log;

  // Some tests call Finalize themselves, so this second call must be harmless.
  void TearDown() override { Auto->Finalize(); }
};

TEST_F(KVXAutoNetworkClientTest, QuicConnectsAndTakesEveryOperation) {
  Auto->Connect("server", Params, Owner);
  ASSERT_EQ(Quic->Connects.size(), 1u);
  EXPECT_EQ(Quic->Connects[0].Address, "server");
  EXPECT_EQ(Quic->Connects[0].Params, Params);
  // Callback() is what the auto client passed to the double's Connect. Calling it stands in for
  // the inner client's reports.
  Quic->Callback()->Connected();
  EXPECT_EQ(Owner->Events(), "Connected;");
  EXPECT_EQ(Auto->GetNetworkLayerName(), "Quic");
  Auto->Send({1, 2}, 5, false, TKVXMsgPriority::mpNormal);
  ASSERT_EQ(Quic->Sent.size(), 1u);
  EXPECT_EQ(Quic->Sent[0].LogicalChannel, 5);
  EXPECT_FALSE(Quic->Sent[0].Reliable);
  // The recording owner logs a receive by its byte count, so one byte reads "Receive 1".
  Quic->Callback()->Receive({9});
  Quic->Callback()->Disconnected();
  EXPECT_EQ(Owner->Events(), "Connected;Receive 1;Disconnected;");
  EXPECT_TRUE(Http1->Connects.empty());
  EXPECT_TRUE(test::HasLine(Log, "I attempt to connect with quic transport layer"));
  EXPECT_TRUE(test::HasLine(Log, "I connected with quic transport layer"));
}

// The owner holds a reference back to Auto and sends "bye" through it when it is released.
TEST_F(KVXAutoNetworkClientTest, FinalizeReleasesTheOwnerWhileItsThreadSends) {
  {
    // Once the block ends, Auto holds the only reference to the owner. Finalize's release of it is
    // what triggers the send.
    auto owner = MakeKVX<test::TSendingOnReleaseCallback>(*Auto);
    Auto->Connect("server", Params, owner);
    Quic->Callback()->Connected();
  }
  // Any hang inside Finalize aborts the run after 60 s instead of stalling it.
  testing::AbortUnlessDoneWithin(std::chrono::seconds(60), "TKVXAutoNetworkClient.Finalize",
                                 [&] { Auto->Finalize(); });
  ASSERT_EQ(Quic->Sent.size(), 1u);  // the release's send reached the selected client
  EXPECT_EQ(Quic->Sent[0].Data, (TKVXBytes{'b', 'y', 'e'}));
}

TEST_F(KVXAutoNetworkClientTest, AFirstPacketBeforeTheConnectedReportSelectsItsClient) {
  Auto->Connect("server", Params, Owner);
  Quic->Callback()->ConnectionFail(TKVXConnectionError::ceTimeout, "quic timeout");
  ASSERT_TRUE(Http1->WaitForConnects(1));
  // Four bytes arrive before Connected. The owner sees them first, and the Https double is
  // selected by that packet alone.
  Http1->Callback()->Receive({4, 0, 2, 0});  // the session id, while Connect is still running
  Auto->Send({1});
  EXPECT_EQ(Http1->Sent.size(), 1u);
  EXPECT_EQ(Auto->GetNetworkLayerName(), "Https");
  Http1->Callback()->Connected();
  EXPECT_EQ(Owner->Events(), "Receive 4;Connected;");
}

TEST_F(KVXAutoNetworkClientTest, QuicFailureFallsBackToHttp1WithTheSameParameters) {
  Auto->Connect("server", Params, Owner);
  Quic->Callback()->ConnectionFail(TKVXConnectionError::ceTimeout, "quic timeout");
  // The fallback connects on another thread, so its Connect is awaited rather than checked at
  // once.
  ASSERT_TRUE(Http1->WaitForConnects(1));  // on the fallback's own thread
  EXPECT_EQ(Http1->Connects.size(), 1u);
  EXPECT_EQ(Http1->Connects[0].Address, "server");
  EXPECT_EQ(Http1->Connects[0].Params, Params);
  EXPECT_EQ(Owner->Events(), "");  // the QUIC failure is not told
  Http1->Callback()->Connected();
  EXPECT_EQ(Owner->Events(), "Connected;");
  EXPECT_EQ(Auto->GetNetworkLayerName(), "Https");
  Auto->Send({1});
  EXPECT_EQ(Http1->Sent.size(), 1u);
  EXPECT_TRUE(Quic->Sent.empty());
  EXPECT_TRUE(test::HasLine(
      Log, "W quic transport layer connection fail so try with http1 transport layer"));
  EXPECT_TRUE(test::HasLine(Log, "I connected with http1 transport layer"));
}

// With both failing, the owner gets a single ConnectionFail carrying the HTTP/1 error and text. No
// layer stays selected, so the name is empty.
TEST_F(KVXAutoNetworkClientTest, BothFailingGiveOneFailureWithTheHttp1Error) {
  Auto->Connect("server", Params, Owner);
  Quic->Callback()->ConnectionFail(TKVXConnectionError::ceCertificate, "quic certificate");
  ASSERT_TRUE(Http1->WaitForConnects(1));
  Http1->Callback()->ConnectionFail(TKVXConnectionError::ceRejected, "http1 rejected");
  EXPECT_EQ(Owner->Events(), "ConnectionFail 1 http1 rejected;");
  EXPECT_EQ(Auto->GetNetworkLayerName(), "");
  EXPECT_TRUE(test::HasLine(Log, "W http1 transport layer connection fail"));
}

// Sends through all three overloads and a Disconnect, made before Connect or before a client is
// selected, reach neither double.
TEST_F(KVXAutoNetworkClientTest, SendsAndDisconnectBeforeSelectionAreDropped) {
  Auto->Send({1});
  Auto->Send({1}, true, TKVXMsgPriority::mpHigh);
  Auto->Send({1}, 3, true, TKVXMsgPriority::mpHigh);
  Auto->Disconnect();
  Auto->Connect("server", Params, Owner);
  Auto->Send({2});
  EXPECT_TRUE(Quic->Sent.empty());
  EXPECT_TRUE(Http1->Sent.empty());
  EXPECT_EQ(Quic->Disconnects + Http1->Disconnects, 0);
}

TEST_F(KVXAutoNetworkClientTest, SettingsGoToBothAndFinalizeReachesBoth) {
  // Each setter is forwarded to both doubles, so two calls count 2 on each. Finalize reaches Http1
  // even though it never connected.
  Auto->SetProxytSettings(nullptr);
  Auto->SetNetworkMonitor(nullptr);
  EXPECT_EQ(Quic->Settings, 2);
  EXPECT_EQ(Http1->Settings, 2);
  Auto->Connect("server", Params, Owner);
  Auto->Finalize();
  EXPECT_TRUE(Quic->Finalized && Http1->Finalized);
  // The auto client is itself a callback, and after Finalize its events go to no owner.
  Auto->Connected();  // a late event after Finalize reaches nobody
  EXPECT_EQ(Owner->Events(), "");
}

// A TCP server on 127.0.0.1 that takes connections and never answers.
class TSilentTcpServer {
 public:
  // Bound is true only when both bind and listen succeed on loopback. The acceptor thread starts
  // only then.
  explicit TSilentTcpServer(uint16_t APort) {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(APort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Bound = ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(FListener, 8) == 0;
    if (Bound)
      FAcceptor = std::thread([this] {
        // Accepted sockets are kept open but never read or written. The loop ends when accept
        // fails, which the destructor's shutdown causes.
        for (int fd; (fd = ::accept(FListener, nullptr, nullptr)) >= 0;) {
          FAccepted.push_back(fd);
          // FAccepted is touched only by the acceptor thread until it is joined. Connections is
          // the atomic copy the test polls.
          Connections = int(FAccepted.size());
        }
      });
  }
  // The listener is shut down first so the blocked accept returns and join can finish. Sockets are
  // closed only after that.
  ~TSilentTcpServer() {
    ::shutdown(FListener, SHUT_RDWR);
    if (FAcceptor.joinable()) FAcceptor.join();
    ::close(FListener);
    for (int fd : FAccepted) ::close(fd);
  }
  bool Bound = false;
  std::atomic<int> Connections{0};

 private:
  int FListener = -1;
  std::thread FAcceptor;
  std::vector<int> FAccepted;
};

// Polls the captured log every 5 ms for up to 60 s. It returns false if the line never appears.
bool WaitForLine(test::TLogCapture& ALog, const std::string& ALine) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!test::HasLine(ALog, ALine)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The real clients: QUIC refuses the server's certificate on its loop thread, and the HTTP/1.x
// fallback then waits on a server that never answers. Finalize, as a cancelled join calls it,
// returns at once, and nobody hears of the fallback afterwards.
TEST(KVXAutoNetworkClientPeerTest, FinalizeReturnsAtOnceWhileTheFallbackConnects) {
  // Only the test root is trusted, and the cache is cleared so no earlier validation is reused.
  SetTrustedRootsFile(test::TestPKI().RootCert);
  GetValidatedCertCache()->Clear();
  test::TLogCapture log;
  test::TKVXQuicTestServer quicServer{test::TestPKI().OtherHost.Chain,
                                      test::TestPKI().OtherHost.Key};
  // QUIC runs over UDP, so a TCP listener can take the same port number. The HTTP/1 fallback
  // reaches this silent server.
  TSilentTcpServer silent(quicServer.Port());  // the same port number, for TCP
  ASSERT_TRUE(silent.Bound);
  auto owner = MakeKVX<TRecordingCallback>();
  auto http1 = MakeKVX<TKVXHTTP1NetworkClient>();
  http1->SetSecurityOverride(false);
  auto client = MakeKVX<TKVXAutoNetworkClient>(MakeKVX<TKVXQuicNetworkClient>(), http1);
  client->SetNetworkMonitor(MakeKVX<test::TCountingMonitor>());
  client->Connect("127.0.0.1",
                  NewProperties()
                      .Put("port", std::to_string(quicServer.Port()))
                      .Put("nickname", "alice")
                      .Put("meetingid", "7"),
                  owner);
  // A connection accepted here proves the fallback is blocked in its connect when Finalize is
  // called.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (silent.Connections == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(silent.Connections, 0);  // the tunnel's GET waits for its answer now

  const auto start = std::chrono::steady_clock::now();
  client->Finalize();
  // Finalize must not wait for the fallback's pending request. 100 ms is the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Both test references are dropped. The QUIC client's destroy line shows the last reference went
  // away after Finalize.
  http1 = nullptr;
  client = nullptr;
  // The fallback ends early and releases the client last.
  EXPECT_TRUE(WaitForLine(log, "D /TKVXQuicNetworkClient.Destroy()"));
  // Neither the certificate failure nor the fallback's end reaches the owner.
  EXPECT_EQ(owner->Events(), "");
}

}  // namespace
}  // namespace kvx
