// The WebSocket network client: its set-up of the manager (through a recording manager) and its
// traffic against the Python WebSocket peer on loopback.
#include "comm/network/websocket/KVXWebSocketNetworkClientImpl.h"

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "KVXNetworkClientTestDoubles.h"
#include "KVXPythonPeer.h"
#include "KVXThreadsTestUtils.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

using test::TRecordingCallback;

// Records how the client sets it up and what it asks; the test fires the handlers.
class TRecordingManager : public TKVXInterfacedObject, public virtual IKVXWebSocketManager {
 public:
  // Only records the target; nothing connects, and the test calls the stored handlers itself.
  void Connect(const std::string& AHostname, const std::string& APath, int APort) override {
    Host = AHostname;
    Path = APath;
    Port = APort;
  }
  void DisableTLS() override { Setup += "notls;"; }
  void DisableEventInMainThread() override { Setup += "ownthread;"; }
  void UseQueueToSend() override { Setup += "queue;"; }
  // Always false, so nothing in these tests sees a live connection through this double.
  bool Connected() override { return false; }
  void Disconnect() override { ++Disconnects; }
  // Text writes are marked in Setup, so an unexpected text send would spoil the set-up check.
  void WriteText(const std::string&) override { Setup += "text!;"; }
  void WriteBinary(const TKVXBytes& ABytes) override { Written.push_back(ABytes); }
  void SetOnConnect(TKVXWebSocketEvent A) override { OnConnect = std::move(A); }
  void SetOnDisconnect(TKVXWebSocketEvent A) override { OnDisconnect = std::move(A); }
  void SetOnData(TKVXWebSocketEventMsg A) override { OnData = std::move(A); }
  void SetOnBinaryData(TKVXWebSocketEventBinaryMsg A) override { OnBinary = std::move(A); }
  void SetOnError(TKVXWebSocketEventMsg A) override { OnError = std::move(A); }

  std::string Setup, Host, Path;
  int Port = -1;
  int Disconnects = 0;
  std::vector<TKVXBytes> Written;
  TKVXWebSocketEvent OnConnect, OnDisconnect;
  TKVXWebSocketEventMsg OnData, OnError;
  TKVXWebSocketEventBinaryMsg OnBinary;
};

TEST(KVXWebSocketNetworkClientTest, SetsUpAPlainQueuedManagerAndConnectsTo8443ByDefault) {
  test::TLogCapture log;
  auto manager = MakeKVX<TRecordingManager>();
  auto client = MakeKVX<TKVXWebSocketNetworkClient>(manager);
  // The constructor already set up the manager: no TLS, events on the manager's own thread and
  // queued sends, in that order.
  EXPECT_EQ(manager->Setup, "notls;ownthread;queue;");
  EXPECT_FALSE(manager->OnData);  // text frames are not delivered
  auto owner = MakeKVX<TRecordingCallback>();
  // Values are percent-encoded into the query, with space as %20, & as %26, = as %3D and each
  // UTF-8 byte as %XX; osversion is not among the keys sent.
  client->Connect("media.example",
                  NewProperties()
                      .Put("meetingid", "12 34")
                      .Put("nickname", "Zo\xC3\xAB Smith")
                      .Put("login", "a&b=c")
                      .Put("osversion", "not sent"),
                  owner);
  EXPECT_EQ(manager->Host, "media.example");
  EXPECT_EQ(manager->Path, "?meetingid=12%2034&nickname=Zo%C3%AB%20Smith&login=a%26b%3Dc");
  // There is no port property, so 8443 is used.
  EXPECT_EQ(manager->Port, 8443);
  EXPECT_TRUE(test::HasLine(
      log,
      "D Connect by websocket to ?meetingid=12%2034&nickname=Zo%C3%AB%20Smith&login=a%26b%3Dc"));

  // Error and disconnect fired together produce a single Disconnected for the owner.
  manager->OnConnect();
  manager->OnBinary({1, 2, 3});
  manager->OnError("boom");
  manager->OnDisconnect();  // the same loss: told once
  EXPECT_EQ(owner->Events(), "Connected;Receive 3;Disconnected;");

  auto monitor = MakeKVX<test::TCountingMonitor>();
  client->SetNetworkMonitor(monitor);
  // The bytes go unchanged to WriteBinary and the same bytes to the monitor.
  client->Send({9, 8}, 4, false, TKVXMsgPriority::mpNormal);
  EXPECT_EQ(manager->Written, (std::vector<TKVXBytes>{{9, 8}}));
  EXPECT_EQ(monitor->PushedMessages(), (std::vector<TKVXBytes>{{9, 8}}));
  client->Disconnect();
  EXPECT_EQ(manager->Disconnects, 1);

  // After Finalize, the manager's handlers no longer reach the owner.
  client->Finalize();
  manager->OnConnect();
  EXPECT_EQ(owner->Events(), "Connected;Receive 3;Disconnected;");
}

TEST(KVXWebSocketNetworkClientTest, ABadPortIsReportedAsDisconnected) {
  auto manager = MakeKVX<TRecordingManager>();
  auto client = MakeKVX<TKVXWebSocketNetworkClient>(manager);
  auto owner = MakeKVX<TRecordingCallback>();
  // A non-numeric port becomes 0 and the owner gets Disconnected at once.
  client->Connect("h", NewProperties().Put("port", "x"), owner);
  EXPECT_EQ(manager->Port, 0);
  EXPECT_EQ(owner->Events(), "Disconnected;");
}

class KVXWebSocketNetworkClientPeerTest : public ::testing::Test {
 protected:
  // One plain WebSocket peer is shared by the whole suite.
  static void SetUpTestSuite() { Peer = new test::TKVXPythonPeer("websocket_peer.py", {}); }
  static void TearDownTestSuite() {
    delete Peer;
    Peer = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(Peer->Ready());
    Peer->Drain();
  }
  // Finalize runs at the end of every test, also on a Client that the test replaced.
  void TearDown() override { Client->Finalize(); }

  void ConnectToPeer() {
    Client->Connect("127.0.0.1",
                    NewProperties()
                        .Put("port", std::to_string(Peer->Port("ws")))
                        .Put("meetingid", "42")
                        .Put("nickname", "Zo\xC3\xAB Smith")
                        .Put("login", "a&b=c"),
                    Owner);
  }

  static test::TKVXPythonPeer* Peer;
  TKVXPtr<TRecordingCallback> Owner = MakeKVX<TRecordingCallback>();
  // Built without a manager argument, so the client talks to the real peer.
  TKVXPtr<TKVXWebSocketNetworkClient> Client = MakeKVX<TKVXWebSocketNetworkClient>();
};

test::TKVXPythonPeer* KVXWebSocketNetworkClientPeerTest::Peer = nullptr;

TEST_F(KVXWebSocketNetworkClientPeerTest, BinaryMessagesBothWaysAndTextIgnored) {
  ConnectToPeer();
  auto req = Peer->Next("REQ ");
  ASSERT_TRUE(req);
  // The peer sees the encoded query under the root path.
  EXPECT_EQ((*req)["target"], "/?meetingid=42&nickname=Zo%C3%AB%20Smith&login=a%26b%3Dc");
  ASSERT_TRUE(Owner->WaitFor("Connected;"));
  EXPECT_EQ(Client->GetNetworkLayerName(), "WebSocket");

  Client->Send({1, 2, 3});
  // The flag and high priority change nothing on the wire: both arrive as binary frames in send
  // order.
  Client->Send({4}, true, TKVXMsgPriority::mpHigh);
  for (const char* hex : {"010203", "04"}) {
    auto msg = Peer->Next("MSG ");
    ASSERT_TRUE(msg);
    EXPECT_EQ((*msg)["type"], "binary");
    EXPECT_EQ((*msg)["hex"], hex);
  }
  // The text frame is dropped, so only the two binary frames reach the owner, as Receive 3 and
  // Receive 1.
  Peer->WriteLine("text not for the media path");
  Peer->WriteLine("binary 0a0b0c");
  Peer->WriteLine("binary ff");
  ASSERT_TRUE(Owner->WaitFor("Receive 1;"));
  EXPECT_EQ(Owner->Events(), "Connected;Receive 3;Receive 1;");
  EXPECT_EQ(Owner->Received()[0], (TKVXBytes{0x0a, 0x0b, 0x0c}));

  Client->Disconnect();
  ASSERT_TRUE(Owner->WaitFor("Disconnected;"));
  EXPECT_TRUE(Peer->Next("END "));
}

TEST_F(KVXWebSocketNetworkClientPeerTest, FinalizeReleasesTheOwnerWhileItsThreadSends) {
  // This owner sends on the client when it is released; once the test drops its reference below,
  // Finalize releases it while the client's thread still runs.
  Owner = MakeKVX<test::TSendingOnReleaseCallback>(*Client);
  ConnectToPeer();
  ASSERT_TRUE(Owner->WaitFor("Connected;"));
  Owner = nullptr;
  // Aborts the run if Finalize hangs, so a deadlock fails the run instead of stalling it.
  testing::AbortUnlessDoneWithin(std::chrono::seconds(60), "TKVXWebSocketNetworkClient.Finalize",
                                 [&] { Client->Finalize(); });
  const auto msg = Peer->Next("MSG ");
  ASSERT_TRUE(msg);
  EXPECT_EQ((*msg)["hex"], "627965");  // the release's "bye" went out
}

TEST_F(KVXWebSocketNetworkClientPeerTest, PeerLossAndRefusedConnectGiveDisconnectedOnce) {
  ConnectToPeer();
  ASSERT_TRUE(Owner->WaitFor("Connected;"));
  Peer->WriteLine("abort");
  ASSERT_TRUE(Owner->WaitFor("Disconnected;"));

  auto refused = MakeKVX<TRecordingCallback>();
  Client->Connect("127.0.0.1",
                  NewProperties().Put("port", std::to_string(test::FreeLoopbackPort())), refused);
  ASSERT_TRUE(refused->WaitFor("Disconnected;"));
  // Nothing later: a loss is told once and never as a failure.
  Client = MakeKVX<TKVXWebSocketNetworkClient>();
  EXPECT_EQ(Owner->Events(), "Connected;Disconnected;");
  EXPECT_EQ(refused->Events(), "Disconnected;");
}

}  // namespace
}  // namespace kvx
