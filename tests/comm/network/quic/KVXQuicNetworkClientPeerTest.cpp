// The QUIC network client against the QUIC test server on loopback: the greeting, channels per
// key, the idle sweep on a stepped clock, certificates, loss statistics and the end of the loop.
#include <gtest/gtest.h>

#include <string>

#include "KVXNetworkClientTestDoubles.h"
#include "KVXQuicTestServer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/network/quic/KVXQuicNetworkClientImpl.h"
#include "comm/network/quic/KVXSenderQosMitigerImpl.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXPinnedCerts.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {
namespace {

using test::TKVXQuicTestServer;
using test::TQuicServerEvent;
using test::TRecordingCallback;

// The upper bound on waiting for the scheduler to run what the stepped clock made due.
constexpr auto kSettle = std::chrono::seconds(10);

TKVXBytes Bytes(const std::string& AText) { return TKVXBytes(AText.begin(), AText.end()); }

class KVXQuicNetworkClientPeerTest : public ::testing::Test {
 protected:
  // Each test starts with only the test root trusted, an empty validation cache and no pinned
  // certificates.
  void SetUp() override {
    SetTrustedRootsFile(test::TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
    SetPinnedCertificates(nullptr);
  }
  // The client is finalized and dropped before the scheduler it runs on is shut down. The cache is
  // cleared so the next test validates afresh.
  void TearDown() override {
    if (Client) Client->Finalize();
    Client = nullptr;
    Scheduler->Shutdown();
    GetValidatedCertCache()->Clear();
  }

  // The meeting id ends up in the greeting query. With the default "42", that query is 33 bytes
  // long.
  void Connect(TKVXQuicTestServer& AServer, const std::string& AMeeting = "42") {
    Client = MakeKVX<TKVXQuicNetworkClient>(Scheduler);
    Client->SetNetworkMonitor(Monitor);
    Client->Connect(
        "127.0.0.1",
        NewProperties().Put("port", std::to_string(AServer.Port())).Put("meetingid", AMeeting),
        Owner);
  }
  void ConnectAndWait() {
    Connect(Server);
    ASSERT_TRUE(Owner->WaitFor("Connected"));
  }
  // The channel ids the server saw opened, in order.
  std::vector<int64_t> Opened() {
    std::vector<int64_t> ids;
    for (const auto& event : Server.Events())
      if (event.Kind == TQuicServerEvent::EKind::Opened) ids.push_back(event.Channel);
    return ids;
  }
  // The channel that carried a message, -1 when none did.
  int64_t ChannelOf(const std::string& ABytes) {
    for (const auto& event : Server.Events())
      if (event.Kind == TQuicServerEvent::EKind::Message && event.Bytes == ABytes)
        return event.Channel;
    return -1;
  }
  int PriorityOf(int64_t AChannel) {
    for (const auto& event : Server.Events())
      if (event.Kind == TQuicServerEvent::EKind::Opened && event.Channel == AChannel)
        return event.Priority;
    return -1;
  }
  // An empty ABytes matches an event of that kind and channel with any payload.
  bool WaitEvent(TQuicServerEvent::EKind AKind, int64_t AChannel, const std::string& ABytes = "") {
    return Server.WaitFor([&](const TQuicServerEvent& AEvent) {
      return AEvent.Kind == AKind && AEvent.Channel == AChannel &&
             (ABytes.empty() || AEvent.Bytes == ABytes);
    });
  }

  // The manual clock starts at 5000 ms and moves only by Advance, so idle times are exact.
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>(5000);
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock, 2);
  // This chain is valid for loopback, unlike the other host's chain used in the refusal tests.
  TKVXQuicTestServer Server{test::TestPKI().Loopback.Chain, test::TestPKI().Loopback.Key};
  TKVXPtr<TRecordingCallback> Owner = MakeKVX<TRecordingCallback>();
  TKVXPtr<test::TCountingMonitor> Monitor = MakeKVX<test::TCountingMonitor>();
  TKVXPtr<TKVXQuicNetworkClient> Client;
};

// The leaf comes with its intermediate and only the root is trusted: the chain is checked whole.
TEST_F(KVXQuicNetworkClientPeerTest, GreetsWithTheQueryThenCarriesMessagesBothWays) {
  ConnectAndWait();
  // The greeting goes on channel INT64_MAX. Its first message is the query, and that channel then
  // gets a Fin.
  constexpr int64_t greeting = INT64_MAX;
  ASSERT_TRUE(WaitEvent(TQuicServerEvent::EKind::Fin, greeting));
  const auto events = Server.Events();
  auto first = std::find_if(events.begin(), events.end(), [](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Message;
  });
  ASSERT_NE(first, events.end());
  EXPECT_EQ(first->Channel, greeting);
  EXPECT_EQ(first->Bytes, "?meetingid=42&transportlayer=QUIC");
  ASSERT_EQ(Opened().size(), 1u);
  EXPECT_EQ(Opened()[0], greeting);

  Client->Send(Bytes("hello"), 7, true, TKVXMsgPriority::mpNormal);
  // The echoed "hello" is 5 bytes. The 33-byte greeting echo also arrives, so the wait looks for 5
  // specifically.
  ASSERT_TRUE(Owner->WaitFor("Receive 5;"));  // beside the echo of the greeting
  const auto received = Owner->Received();
  EXPECT_NE(std::find(received.begin(), received.end(), Bytes("hello")), received.end());
  // Only the application's send reaches the monitor, not the greeting.
  EXPECT_EQ(Monitor->PushedMessages(), std::vector<TKVXBytes>{Bytes("hello")});
}

TEST_F(KVXQuicNetworkClientPeerTest, EachKeyHasAChannelOfItsOwn) {
  ConnectAndWait();
  // The greeting's echo first, so that it cannot land between the four echoes awaited below.
  ASSERT_TRUE(Owner->WaitFor("Receive 33;"));
  Client->Send(Bytes("a"), 1, true, TKVXMsgPriority::mpNormal);
  Client->Send(Bytes("b"), 2, true, TKVXMsgPriority::mpNormal);
  Client->Send(Bytes("c"), 1, true, TKVXMsgPriority::mpNormal);
  Client->Send(Bytes("d"), 1, true, TKVXMsgPriority::mpHigh);
  ASSERT_TRUE(Owner->WaitFor("Receive 1;Receive 1;Receive 1;Receive 1;"));
  // A channel is kept per key of logical channel and priority. "a" and "c" share (1, normal), "b"
  // has channel 2, and "d" is channel 1 at high priority.
  EXPECT_EQ(ChannelOf("a"), ChannelOf("c"));
  EXPECT_NE(ChannelOf("a"), ChannelOf("b"));
  EXPECT_NE(ChannelOf("a"), ChannelOf("d"));
  EXPECT_EQ(Opened().size(), 4u);  // the greeting's and three
  // Normal opens at priority 0 and high at 1. The greeting's channel is opened at priority 1.
  EXPECT_EQ(PriorityOf(ChannelOf("b")), 0);
  EXPECT_EQ(PriorityOf(ChannelOf("d")), 1);
  EXPECT_EQ(PriorityOf(INT64_MAX), 1);
}

TEST_F(KVXQuicNetworkClientPeerTest, TheSweepClosesChannelsIdleForTenSecondsOnly) {
  test::TLogCapture log;
  ConnectAndWait();  // the sweep is due 10000 ms from here
  // "old" goes at 5000 ms and "recent" at 5001 ms. The echoes of 3 and 6 bytes confirm both
  // channels are open.
  Client->Send(Bytes("old"), 1, true, TKVXMsgPriority::mpNormal);
  Clock->Advance(1);
  Client->Send(Bytes("recent"), 2, true, TKVXMsgPriority::mpNormal);
  ASSERT_TRUE(Owner->WaitFor("Receive 3;"));
  ASSERT_TRUE(Owner->WaitFor("Receive 6;"));
  const int64_t old = ChannelOf("old"), recent = ChannelOf("recent");

  // This moves to 15000 ms, when the sweep is due. "old" has been idle 10000 ms and is closed;
  // "recent" at 9999 ms stays, so the limit is reached at exactly 10000.
  Clock->Advance(9999);  // idle 10000 and 9999 ms
  ASSERT_TRUE(Scheduler->WaitSettled(kSettle));
  ASSERT_TRUE(WaitEvent(TQuicServerEvent::EKind::Fin, old));
  EXPECT_TRUE(test::HasLine(log, "D [QUIC] closed channels: 1"));

  // The recent channel still carries; the closed key opens a new one.
  Client->Send(Bytes("still"), 2, true, TKVXMsgPriority::mpNormal);
  ASSERT_TRUE(WaitEvent(TQuicServerEvent::EKind::Message, recent, "still"));
  Client->Send(Bytes("again"), 1, true, TKVXMsgPriority::mpNormal);
  ASSERT_TRUE(Server.WaitFor([&](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Message && AEvent.Bytes == "again";
  }));
  const int64_t reopened = ChannelOf("again");
  EXPECT_NE(reopened, old);
  EXPECT_NE(reopened, recent);
  // Four channels in all: the greeting's, "old", "recent", and the reopened one for key 1.
  EXPECT_EQ(Opened().size(), 4u);
}

TEST_F(KVXQuicNetworkClientPeerTest, ACertificateForAnotherHostIsRefused) {
  TKVXQuicTestServer other{test::TestPKI().OtherHost.Chain, test::TestPKI().OtherHost.Key};
  Connect(other);
  ASSERT_TRUE(Owner->WaitFor("ConnectionFail"));
  // ceCertificate is reported with the text "Certificate".
  EXPECT_EQ(Owner->Events(), "ConnectionFail 2 Certificate;");
}

// The owner finalizes and drops the mitiger, and with it the client, inside the library's
// callback on the loop thread.
class TDroppingOwner : public TRecordingCallback {
 public:
  // Held is moved out first, so finalizing and dropping it leaves the member empty. If this was
  // the last reference, the mitiger and its client are destroyed here, on the loop thread, as the
  // function returns.
  void ConnectionFail(TKVXConnectionError AError, const std::string& AErrorMsg) override {
    const TKVXPtr<TKVXSenderQosMitiger> last = std::move(Held);
    last->Finalize();
    // Recording after the finalize shows the callback still completes normally.
    TRecordingCallback::ConnectionFail(AError, AErrorMsg);
  }
  TKVXPtr<TKVXSenderQosMitiger> Held;
};

TEST_F(KVXQuicNetworkClientPeerTest, AnOwnerMayDropEverythingInsideTheFailure) {
  TKVXQuicTestServer other{test::TestPKI().OtherHost.Chain, test::TestPKI().OtherHost.Key};
  auto owner = MakeKVX<TDroppingOwner>();
  owner->Held = MakeKVX<TKVXSenderQosMitiger>(MakeKVX<TKVXQuicNetworkClient>(Scheduler));
  owner->Held->Connect("127.0.0.1", NewProperties().Put("port", std::to_string(other.Port())),
                       owner);
  // The test passes only if the failure is recorded without a hang or crash, despite the teardown
  // inside the callback.
  ASSERT_TRUE(owner->WaitFor("ConnectionFail 2 Certificate;"));
}

TEST_F(KVXQuicNetworkClientPeerTest, AConnectThatCannotStartFailsAtOnce) {
  Client = MakeKVX<TKVXQuicNetworkClient>(Scheduler);
  // The port "none" is not a number. The failure comes as error 1 with "Connect failed".
  Client->Connect("127.0.0.1", NewProperties().Put("port", "none"), Owner);
  ASSERT_TRUE(Owner->WaitFor("ConnectionFail"));
  EXPECT_EQ(Owner->Events(), "ConnectionFail 1 Connect failed;");
  Client->Send(Bytes("x"), 1, true, TKVXMsgPriority::mpHigh);  // dropped: nothing stands
  EXPECT_TRUE(Monitor->PushedMessages().empty());
}

TEST_F(KVXQuicNetworkClientPeerTest, DisconnectEndsTheConnection) {
  ConnectAndWait();
  Client->Disconnect();
  ASSERT_TRUE(Owner->WaitFor("Disconnected"));
  EXPECT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Closed;
  }));
  // After Disconnect, a send reaches no monitor.
  Client->Send(Bytes("late"), 1, true, TKVXMsgPriority::mpHigh);
  EXPECT_TRUE(Monitor->PushedMessages().empty());
}

TEST_F(KVXQuicNetworkClientPeerTest, DestructionWhileConnectedEndsTheLoopSilently) {
  ConnectAndWait();
  // The server echoes the greeting; once it is in, nothing else may come.
  ASSERT_TRUE(Owner->WaitFor("Receive 33;"));
  Client->Finalize();
  // Dropping the client joins its loop thread. After that, the owner's events must still be
  // exactly the two below, with no Disconnected.
  Client = nullptr;  // joins the loop thread
  EXPECT_TRUE(Server.WaitFor([](const TQuicServerEvent& AEvent) {
    return AEvent.Kind == TQuicServerEvent::EKind::Closed;
  }));
  EXPECT_EQ(Owner->Events(), "Connected;Receive 33;");
}

TEST_F(KVXQuicNetworkClientPeerTest, LostDatagramsAreCountedPerChannel) {
  const auto stats = MakeKVX<TKVXQuicStat>();
  // Statistics are global and taken by the client when it is built, so clearing them after
  // connecting still leaves this client counting into them.
  SetQuicStat(stats);
  test::TLogCapture log;
  ConnectAndWait();
  SetQuicStat(nullptr);  // the client took it at construction
  // The greeting's echo shows the server's side established before its datagrams go.
  ASSERT_TRUE(Owner->WaitFor("Receive 33;"));
  // Datagrams with sequence numbers 0, 1 and 4 go on channel 5, each payload 3 bytes. The gap
  // skips 2 and 3, so two are lost.
  for (uint64_t seq : {0, 1, 4}) Server.SendDatagram(5, 0, seq, "dg" + std::to_string(seq));
  ASSERT_TRUE(Owner->WaitFor("Receive 3;Receive 3;Receive 3;"));
  size_t lines = 0;
  for (const auto& line : log.Lines())
    if (line.find("packets losts") != std::string::npos) {
      ++lines;
      // One loss line is logged, for the jump to 4. It gives the channel's loss and the running
      // total, both 2.
      EXPECT_EQ(line, "D QuicChannel 5 has 2 packets losts (total: 2)");
    }
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(stats->getTotalPacketLost(), 2);
}

}  // namespace
}  // namespace kvx
