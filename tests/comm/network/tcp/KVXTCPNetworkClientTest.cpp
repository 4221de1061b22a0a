// The TCP network client against the fake meeting server's TCP-frame adapter on loopback.
#include "comm/network/tcp/KVXTCPNetworkClientImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "KVXHttpTestSupport.h"
#include "KVXNetworkClientTestDoubles.h"
#include "KVXTestChild.h"
#include "KVXThreadsTestUtils.h"
#include "foundation/containers/KVXProperties.h"

namespace kvx {
namespace {

using test::TRecordingCallback;

// The first packet of the meeting core: session 42 as UTF-16LE text.
const TKVXBytes CSessionPacket = {'4', 0, '2', 0};

class KVXTCPNetworkClientPeerTest : public ::testing::Test {
 protected:
  // AThen: what the peer does after its first packet (empty: nothing).
  void StartPeer(const std::string& AThen = "") {
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(KVX_TEST_SOURCE_DIR) + "/peers/meeting_tcp_adapter.py",
        "--adapter",        "tcp",
        "--session-id",     "42"};
    if (!AThen.empty()) args.insert(args.end(), {"--then", AThen});
    ASSERT_GT(Peer.StartPeer(args), 0);
  }
  // The next event of the peer named AName; a frame that broke the layout fails the test.
  nlohmann::json NextEvent(const std::string& AName) {
    for (;;) {
      const auto line = Peer.ReadLine(std::chrono::seconds(10));
      if (!line) return {};
      const auto event = nlohmann::json::parse(*line);
      if (event["event"] == "tcp_error") ADD_FAILURE() << *line;
      if (event["event"] == AName) return event;
    }
  }
  // Connects with the bag; the connect seam records the asked port and goes to the peer.
  void Connect(TKVXPtr<IKVXProperties> AParams) {
    Client = MakeKVX<TKVXTCPNetworkClient>([this](std::string&, uint16_t& APort) {
      AskedPort = APort;
      APort = uint16_t(Peer.Port());
    });
    Client->Connect("127.0.0.1", AParams, Owner);
  }
  void TearDown() override {
    if (Client) Client->Finalize();
  }

  test::TTestPeer Peer;
  test::TLogCapture Log;
  TKVXPtr<TRecordingCallback> Owner = MakeKVX<TRecordingCallback>();
  TKVXPtr<TKVXTCPNetworkClient> Client;
  int AskedPort = 0;
};

TEST_F(KVXTCPNetworkClientPeerTest, HelloFirstThenDataFramesBothWaysAndByeOnDisconnect) {
  StartPeer();
  Connect(NewProperties().Put("meetingid", "m 1").Put("login", "a&b=c"));
  EXPECT_EQ(AskedPort, 80);
  EXPECT_EQ(Owner->Events().substr(0, 10), "Connected;");  // before Connect returned
  const auto hello = NextEvent("tcp_hello");
  const std::string query = "?meetingid=m%201&login=a%26b%3Dc&transportlayer=TCP";
  EXPECT_EQ(hello["query"], query);
  ASSERT_EQ(query.size(), 0x33u);
  EXPECT_EQ(hello["header"], "4833000000");
  ASSERT_TRUE(Owner->WaitFor("Receive 4;"));
  EXPECT_EQ(Owner->Received()[0], CSessionPacket);
  EXPECT_TRUE(test::HasLine(Log, "W TKVXTCPNetworkClient.Connect: the TCP layer is not encrypted"));

  auto monitor = MakeKVX<test::TCountingMonitor>();
  Client->SetNetworkMonitor(monitor);
  Client->Send({0xAA, 0xBB, 0xCC}, 7, false, TKVXMsgPriority::mpNormal);
  const auto data = NextEvent("tcp_data");
  EXPECT_EQ(data["header"], "4403000000");
  EXPECT_EQ(data["payload"], "aabbcc");
  EXPECT_EQ(monitor->PushedMessages(), (std::vector<TKVXBytes>{{0xAA, 0xBB, 0xCC}}));
  Client->Send(TKVXBytes(70000, 1));
  EXPECT_EQ(NextEvent("tcp_data")["length"], 70000);

  Client->Disconnect();
  EXPECT_EQ(NextEvent("tcp_bye")["frame"], "4242594521");
  EXPECT_EQ(NextEvent("tcp_closed")["bye"], true);
  EXPECT_EQ(Owner->Count("Disconnected"), 1u);
  Client->Disconnect();  // closed already: no second bye, no second event
  Client->Send({1});
  EXPECT_EQ(Owner->Count("Disconnected"), 1u);
}

TEST_F(KVXTCPNetworkClientPeerTest, PeerByeAndPeerCloseEndTheConnectionOnceWithoutAByeBack) {
  for (const char* then : {"bye", "close"}) {
    Owner = MakeKVX<TRecordingCallback>();
    StartPeer(then);
    Connect(NewProperties().Put("port", 9000));
    EXPECT_EQ(AskedPort, 9000);
    ASSERT_TRUE(Owner->WaitFor("Disconnected;")) << then;
    EXPECT_EQ(NextEvent("tcp_closed")["bye"], false) << then;  // the client sent no bye back
    Client->Disconnect();
    Client = nullptr;  // destruction after a closed connection sends nothing either
    EXPECT_EQ(Owner->Count("Disconnected"), 1u) << then;
    Peer.Stop();
  }
}

// A peer that stopped reading: once the windows are full a Send blocks in its write, and
// Disconnect still returns within its wait (the blocked send then fails), as does the
// destructor.
TEST_F(KVXTCPNetworkClientPeerTest, DisconnectReturnsWhileASendIsBlockedOnAStalledPeer) {
  StartPeer("stall");
  Connect(NewProperties().Properties());
  ASSERT_FALSE(NextEvent("tcp_stalled").is_null());
  std::atomic<int> sent{0};
  std::atomic<bool> senderDone{false};
  std::thread sender([&] {
    const TKVXBytes big(1 << 20, 0x55);
    for (int i = 0; i < 256; ++i) {
      Client->Send(big);
      ++sent;
    }
    senderDone = true;
  });
  // The sends stop moving once the windows are full.
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int last = -1; sent != last && std::chrono::steady_clock::now() < ceiling;) {
    last = sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_LT(sent, 256);

  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  const auto start = std::chrono::steady_clock::now();
  std::thread([client = Client, done] {
    client->Disconnect();
    done->set_value();
  }).detach();  // a hang must fail the test, not block it
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TKVXTCPNetworkClient::CCloseWaitMs + 5000));
  sender.join();
  EXPECT_TRUE(senderDone);
  EXPECT_EQ(Owner->Count("Disconnected"), 1u);
  Client = nullptr;
}

TEST_F(KVXTCPNetworkClientPeerTest, RefusedFrameSizesDropTheConnection) {
  for (const char* then : {"negative", "oversized"}) {
    Owner = MakeKVX<TRecordingCallback>();
    StartPeer(then);
    Connect(NewProperties().Properties());
    ASSERT_TRUE(Owner->WaitFor("Disconnected;")) << then;
    EXPECT_EQ(NextEvent("tcp_closed")["bye"], false) << then;
    EXPECT_EQ(Owner->Events(), "Connected;Receive 4;Disconnected;") << then;
    const std::string size = std::string(then) == "negative" ? "-1" : "16777217";
    EXPECT_TRUE(test::HasLine(Log,
                              "W TKVXTCPNetworkClient.Read: connection dropped: TCP frame of "
                              "type 44 refused: size " +
                                  size + " outside 0..16777216"))
        << then;
    Client = nullptr;
    Peer.Stop();
  }
}

TEST_F(KVXTCPNetworkClientPeerTest, FinalizeReleasesTheOwnerWhileItsThreadSends) {
  StartPeer();
  Client = MakeKVX<TKVXTCPNetworkClient>(
      [this](std::string&, uint16_t& APort) { APort = uint16_t(Peer.Port()); });
  {
    auto owner = MakeKVX<test::TSendingOnReleaseCallback>(*Client);
    Client->Connect("127.0.0.1", NewProperties().Properties(), owner);
    ASSERT_TRUE(owner->WaitFor("Receive 4;"));
  }
  testing::AbortUnlessDoneWithin(std::chrono::seconds(60), "TKVXTCPNetworkClient.Finalize",
                                 [&] { Client->Finalize(); });
  EXPECT_EQ(NextEvent("tcp_data")["payload"], "627965");  // the release's "bye" went out
}

TEST_F(KVXTCPNetworkClientPeerTest, AConnectionThatCannotBeMadeRaisesAndReportsNothing) {
  auto client = MakeKVX<TKVXTCPNetworkClient>();
  const auto params = NewProperties().Put("port", int(test::FreeLoopbackPort())).Properties();
  EXPECT_THROW(client->Connect("127.0.0.1", params, Owner), ETCPConnectError);
  EXPECT_THROW(client->Connect("127.0.0.1", NewProperties().Put("port", "x"), Owner),
               ETCPConnectError);
  client->Send({1});  // nothing to send on: dropped
  client->Disconnect();
  EXPECT_EQ(Owner->Events(), "");
  EXPECT_EQ(client->GetNetworkLayerName(), "TCP");
}

}  // namespace
}  // namespace kvx
