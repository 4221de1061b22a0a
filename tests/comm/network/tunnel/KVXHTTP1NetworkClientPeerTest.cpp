/*
 * Tests the HTTP/1 tunnelled network client end to end against the Python tunnel peer over
 * loopback TLS. Each test starts the peer with a certificate from the test PKI, connects with
 * parameters that carry the peer's "tunnel" port, and checks the event string that the recording
 * callback builds ("Connected;", "Receive n;", "Disconnected;", "ConnectionFail code text;").
 * Before each test the fixture installs the test root and empties the validated-certificate cache,
 * so no certificate accepted in an earlier test counts again. The cases cover round trips, early
 * answers, a wrong certificate, a silent server, a lost tunnel, the reassembly limit, releasing
 * the owner during Finalize, and the factory.
 */
#include "comm/network/tunnel/KVXHTTP1NetworkClientImpl.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KVXNetworkClientTestDoubles.h"
#include "KVXPythonPeer.h"
#include "KVXTestPKI.h"
#include "KVXThreadsTestUtils.h"
#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXResourceStrings.h"

namespace kvx {
namespace {

using test::TestPKI;
using test::TKVXPythonPeer;
using test::TRecordingCallback;

class KVXHTTP1NetworkClientPeerTest : public ::testing::Test {
 protected:
  // The root file is set and the cache cleared before any Connect, so every handshake is validated
  // against the test PKI from scratch.
  void SetUp() override {
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
    Client->SetSecurityOverride(true);
    Client->SetNetworkMonitor(Monitor);
  }
  void TearDown() override { Client->Finalize(); }
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void; a
  // peer that never became ready still fails the test. The extra flags go after the certificate
  // arguments.
  std::unique_ptr<TKVXPythonPeer> StartPeer(const test::TKVXTestCertFiles& ACert,
                                            std::vector<std::string> AExtra = {}) {
    std::vector<std::string> args = {"--cert", ACert.Chain, "--key", ACert.Key};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    auto peer = std::make_unique<TKVXPythonPeer>("http_tunnel.py", args);
    EXPECT_TRUE(peer->Ready());
    return peer;
  }
  TKVXPtr<IKVXProperties> Params(int APort) {
    return NewProperties()
        .Put("port", APort)
        .Put("nickname", "alice")
        .Put("meetingid", "m-1")
        .Put("login", "alice@example.org")
        .Put("osversion", "Linux");
  }
  TKVXPtr<TKVXHTTP1NetworkClient> Client = MakeKVX<TKVXHTTP1NetworkClient>();
  TKVXPtr<TRecordingCallback> Callback = MakeKVX<TRecordingCallback>();
  TKVXPtr<test::TCountingMonitor> Monitor = MakeKVX<test::TCountingMonitor>();
};

// The owner's only reference ends with the block, so during Finalize the client holds the last
// one; AbortUnlessDoneWithin turns a deadlock into a failure instead of a hung run.
TEST_F(KVXHTTP1NetworkClientPeerTest, FinalizeReleasesTheOwnerWhileItsThreadSends) {
  auto peer = StartPeer(TestPKI().Loopback);
  {
    auto owner = MakeKVX<test::TSendingOnReleaseCallback>(*Client);
    Client->Connect("127.0.0.1", Params(peer->Port("tunnel")), owner);
    // Connect reports the connection before it returns, so no wait is needed.
    ASSERT_EQ(owner->Events(), "Connected;");
  }
  testing::AbortUnlessDoneWithin(std::chrono::seconds(60), "TKVXHTTP1NetworkClient.Finalize",
                                 [&] { Client->Finalize(); });
}

TEST_F(KVXHTTP1NetworkClientPeerTest, MessagesGoThroughTheTunnelAndComeBackWhole) {
  auto peer = StartPeer(TestPKI().Loopback);
  Client->Connect("127.0.0.1", Params(peer->Port("tunnel")), Callback);
  EXPECT_EQ(Callback->Events(), "Connected;");
  EXPECT_EQ(Client->GetNetworkLayerName(), "Https");
  // 2000 bytes: four fragments there, put together again here.
  TKVXBytes big(2000, 'z');
  big[0] = 'm';
  Client->Send(big, true, TKVXMsgPriority::mpNormal);
  // WaitFor blocks until the callback's event string contains the text, which lets the echo arrive
  // on another thread.
  ASSERT_TRUE(Callback->WaitFor("Receive 2000;"));
  Client->Send(TKVXBytes{0x01, 0x02, 0x03});
  ASSERT_TRUE(Callback->WaitFor("Receive 3;"));
  const auto received = Callback->Received();
  ASSERT_EQ(received.size(), 2u);
  // Only the first message is compared byte for byte; the 2000-byte one shows that the reassembled
  // fragments match the original.
  EXPECT_EQ(received[0], big);
  Client->Disconnect();
  // Disconnect that the client asks for adds no "Disconnected;" event.
  EXPECT_EQ(Callback->Events(), "Connected;Receive 2000;Receive 3;");
}

// With --answer-stream the peer answers the streaming POST at once, and the client turns that into
// failure code 1.
TEST_F(KVXHTTP1NetworkClientPeerTest, StreamingPostAnsweredAtOnceIsRejected) {
  auto peer = StartPeer(TestPKI().Loopback, {"--answer-stream"});
  Client->Connect("127.0.0.1", Params(peer->Port("tunnel")), Callback);
  EXPECT_EQ(Callback->Events(), "ConnectionFail 1 Connect failed;");
}

TEST_F(KVXHTTP1NetworkClientPeerTest, CertificateOfAnotherHostIsACertificateFailure) {
  // The resource-strings hook supplies the failure text, and it is removed right after Connect so
  // later tests do not see it.
  SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
  auto peer = StartPeer(TestPKI().OtherHost);
  Client->Connect("127.0.0.1", Params(peer->Port("tunnel")), Callback);
  SetGlobalLangUIHook(nullptr);
  const std::string events = Callback->Events();
  EXPECT_EQ(events.rfind("ConnectionFail 2 The server's certificate could not be verified.", 0), 0u)
      << events;
  EXPECT_NE(events.find("(Server: 127.0.0.1);"), std::string::npos) << events;
}

// The zeroed address has port 0, so bind takes a free port and getsockname reads it back; the
// kernel completes TCP connects into the backlog of 4, but nothing ever answers TLS, so the client
// fails with code 0 and a connect time-out.
TEST_F(KVXHTTP1NetworkClientPeerTest, SilentServerTimesOut) {
  // Accepts connections (the kernel's backlog) but never answers the TLS handshake.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  Client->Connect("127.0.0.1", Params(ntohs(address.sin_port)), Callback);
  EXPECT_EQ(Callback->Events().rfind("ConnectionFail 0 Connect failed: EIdConnectTimeout", 0), 0u)
      << Callback->Events();
  Client->Disconnect();
  ::close(listener);
}

TEST_F(KVXHTTP1NetworkClientPeerTest, LostTunnelIsReportedEvery500MsUntilDisconnect) {
  auto peer = StartPeer(TestPKI().Loopback);
  Client->Connect("127.0.0.1", Params(peer->Port("tunnel")), Callback);
  ASSERT_EQ(Callback->Events(), "Connected;");
  peer->WriteLine("drop");
  // The client keeps reporting the lost tunnel, so two reports in a row must arrive before
  // Disconnect.
  ASSERT_TRUE(Callback->WaitFor("Disconnected;Disconnected;"));
  Client->Disconnect();
  const size_t reported = Callback->Count("Disconnected");
  // Only a lower bound is checked, because the number of reports depends on how long Disconnect
  // takes to come.
  EXPECT_GE(reported, 2u);
}

TEST_F(KVXHTTP1NetworkClientPeerTest, OverlongReassemblyDropsTheConnection) {
  auto peer = StartPeer(TestPKI().Loopback);
  // With a limit of 1000 bytes, a message of exactly 1000 still passes, and 1001 bytes echoed in
  // fragments goes over it.
  Client->SetMaxMessageSize(1000);
  Client->Connect("127.0.0.1", Params(peer->Port("tunnel")), Callback);
  ASSERT_EQ(Callback->Events(), "Connected;");
  Client->Send(TKVXBytes(1000, 'a'), true, TKVXMsgPriority::mpNormal);  // at the limit: delivered
  ASSERT_TRUE(Callback->WaitFor("Receive 1000;"));
  Client->Send(TKVXBytes(1001, 'b'), true,
               TKVXMsgPriority::mpNormal);  // echoed in fragments past it
  ASSERT_TRUE(Callback->WaitFor("Disconnected;"));
  // A send after the drop brings one more "Disconnected;" report and no data.
  Client->Send(TKVXBytes{0x01});
  ASSERT_TRUE(Callback->WaitFor("Disconnected;Disconnected;"));
  Client->Disconnect();
  EXPECT_EQ(Callback->Received().size(), 1u);  // nothing after the drop
}

TEST(KVXHTTP1NetworkClientTest, FactoryMakesTheHTTP1Client) {
  // The creators must be registered before the factory can map nlHTTP1 to a client.
  RegisterNetworkClientCreators();
  const auto client =
      NewNetworkClientFactory()->CreateNetworkClientFactory(TKVXNetworkLayer::nlHTTP1);
  EXPECT_EQ(client->GetNetworkLayerName(), "Https");
}

}  // namespace
}  // namespace kvx
