#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "CommTestDoubles.h"
#include "KVXThreadsTestUtils.h"
#include "comm/message/KVXCommObfuscator.h"
#include "comm/message/KVXCommObfuscatorImpl.h"
#include "comm/network/KVXAsyncNetworkClientImpl.h"
#include "comm/network/KVXClientRemoteGatewayImpl.h"
#include "comm/network/KVXCommMsgReceiverImpl.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using test::MsgFrom;
using test::TFakeNetworkClient;
using test::TRecordingGateway;

// Built once on first use and shared, so every builder and receiver in this file uses identical
// key bytes and each can read the other's packets.
const TKVXBytes& Key() {
  static const TKVXBytes key = BuildObfuscationKey("0123456789@server");
  return key;
}

TKVXPtr<TKVXCommObfuscatorAndMsgBuilder> ObfuscatingBuilder() {
  auto builder = MakeKVX<TKVXCommObfuscatorAndMsgBuilder>(MakeKVX<TKVXRemoteGatewayMsgBuilder>());
  builder->SetKey(Key());
  return builder;
}

TEST(ClientRemoteGateway, SendsObfuscatedMessagesOnTheSourcesChannel) {
  const auto network = MakeKVX<TFakeNetworkClient>();
  const auto gateway = MakeKVX<TKVXClientRemoteGateway>(network, ObfuscatingBuilder());
  const auto msg = MsgFrom(MakeCommAddress(42, 7), "secret payload");
  // Relaying before the local site ID is set is refused with EAbort.
  EXPECT_THROW(gateway->Relay(msg, MakeCommAddress(0, 100), true, TKVXMsgPriority::mpHigh),
               EAbort);  // "id"
  gateway->SetLocalSiteID(42);

  gateway->Relay(msg, MakeCommAddress(0, 100), true, TKVXMsgPriority::mpHigh);
  gateway->Relay(msg, TKVXCommAddressArray{MakeCommAddress(0, 118), MakeCommAddress(3, 1)}, false,
                 TKVXMsgPriority::mpNormal);
  ASSERT_EQ(network->Sent.size(), 2u);
  // The logical channel is the numeric value of the source address 42.7.
  EXPECT_EQ(network->Sent[0].LogicalChannel, MakeCommAddress(42, 7).Value());
  EXPECT_TRUE(network->Sent[0].Reliable);
  EXPECT_EQ(network->Sent[0].Priority, TKVXMsgPriority::mpHigh);
  EXPECT_EQ(network->Sent[1].Priority, TKVXMsgPriority::mpNormal);
  // Byte 0 belongs to the clear header, so this marker is readable without the key.
  EXPECT_EQ(network->Sent[1].Data[0], 'r');  // normal priority, unreliable

  // The payload text must not appear anywhere in either sent packet.
  for (auto& sent : network->Sent) {
    const std::string wire(sent.Data.begin(), sent.Data.end());
    EXPECT_EQ(wire.find("secret"), std::string::npos);
  }
  // The second packet, with two destinations, is restored with the same key to check that payload,
  // source and both destinations survive.
  TKVXBytes packet = network->Sent[1].Data;
  const auto parser = MakeKVX<TKVXCommDeObfuscatorAndMsgParser>(packet, Key());
  EXPECT_EQ(parser->GetMsg()->GetMsg().AsString(), "secret payload");
  EXPECT_EQ(parser->GetMsg()->GetSourceAddress(), MakeCommAddress(42, 7));
  EXPECT_EQ(parser->GetDestinations(),
            (TKVXCommAddressArray{MakeCommAddress(0, 118), MakeCommAddress(3, 1)}));
}

TEST(ClientRemoteGateway, ForgedSourcesAndLoopsRaiseAndSendNothing) {
  const auto network = MakeKVX<TFakeNetworkClient>();
  const auto gateway = MakeKVX<TKVXClientRemoteGateway>(network, ObfuscatingBuilder());
  gateway->SetLocalSiteID(42);
  // Source site 41 differs from the local site 42, so Relay throws with both numbers in the text.
  try {
    gateway->Relay(MsgFrom(MakeCommAddress(41, 7), "x"), MakeCommAddress(0, 100), true,
                   TKVXMsgPriority::mpHigh);
    ADD_FAILURE() << "accepted";
  } catch (const EKVXException& e) {
    EXPECT_STREQ(e.what(), "site ID recv 41 <> local 42");
  }
  try {
    // A destination on the local site itself (42.9) counts as a loop and raises
    // EKVXGatewayLoopDetected naming both source and destination.
    gateway->Relay(MsgFrom(MakeCommAddress(42, 7), "x"),
                   TKVXCommAddressArray{MakeCommAddress(0, 100), MakeCommAddress(42, 9)}, true,
                   TKVXMsgPriority::mpHigh);
    ADD_FAILURE() << "accepted";
  } catch (const EKVXGatewayLoopDetected& e) {
    EXPECT_STREQ(e.what(), "Msg loop detected src=42.7 dst=42.9");
  }
  // Both refusals happen before anything is sent; a missing network client or builder is refused
  // at construction with EAbort.
  EXPECT_TRUE(network->Sent.empty());
  EXPECT_THROW(MakeKVX<TKVXClientRemoteGateway>(nullptr, ObfuscatingBuilder()), EAbort);
  EXPECT_THROW(MakeKVX<TKVXClientRemoteGateway>(network, nullptr), EAbort);
}

struct CommMsgReceiver : ::testing::Test {
  TKVXPtr<TRecordingGateway> Gateway = MakeKVX<TRecordingGateway>();
  // The receiver relays into a recording gateway, so each test reads what would have been
  // forwarded.
  TKVXPtr<TKVXCommMsgReceiver> Receiver = MakeKVX<TKVXCommMsgReceiver>(Gateway);
  void SetUp() override { Receiver->SetKey(Key()); }
  TKVXBytes Wire(TKVXCommAddress ASource, TKVXCommAddressArray ATargets, bool AReliable,
                 TKVXMsgPriority APriority) {
    TKVXCommMsg built;
    ObfuscatingBuilder()->BuildMsg(MsgFrom(ASource, "password=hunter2"), ATargets, built, AReliable,
                                   APriority);
    return std::move(built).ExtractBytes();
  }
};

TEST_F(CommMsgReceiver, RestoresParsesAndRelaysWithTheMarkersClass) {
  // Input that is not a comm message, including an empty buffer, returns false and relays nothing.
  EXPECT_FALSE(Receiver->HandleMsg(TKVXBytes{'4', 0, '2', 0}));  // no comm message
  EXPECT_FALSE(Receiver->HandleMsg({}));
  ASSERT_TRUE(Receiver->HandleMsg(
      Wire(MakeCommAddress(0, 100), {MakeCommAddress(42, 5)}, false, TKVXMsgPriority::mpHigh)));
  ASSERT_EQ(Gateway->Relays.size(), 1u);
  const auto& relay = Gateway->Relays[0];
  // The relay arrives through the list form of the gateway, with targets, reliability and priority
  // taken from the packet.
  EXPECT_TRUE(relay.List);
  EXPECT_EQ(relay.Targets, TKVXCommAddressArray{MakeCommAddress(42, 5)});
  EXPECT_FALSE(relay.Reliable);
  EXPECT_EQ(relay.Priority, TKVXMsgPriority::mpHigh);
  EXPECT_EQ(relay.Msg->GetMsg().AsString(), "password=hunter2");
  EXPECT_EQ(relay.Msg->GetSourceAddress(), MakeCommAddress(0, 100));

  TKVXBytes bad =
      Wire(MakeCommAddress(0, 100), {MakeCommAddress(42, 5)}, true, TKVXMsgPriority::mpNormal);
  bad[13] ^= 0xFF;  // the obfuscated destination count
  // The corrupted count makes parsing fail, so HandleMsg throws and no second relay is recorded.
  EXPECT_THROW(Receiver->HandleMsg(bad), EKVXException);
  EXPECT_EQ(Gateway->Relays.size(), 1u);
}

TEST_F(CommMsgReceiver, ASiteMessageFromAnotherSourceSiteIsRefusedWithoutItsPayload) {
  // HandleSiteMsg accepts a packet whose source site matches the given site, 7 here.
  EXPECT_TRUE(Receiver->HandleSiteMsg(
      7, Wire(MakeCommAddress(7, 1), {MakeCommAddress(0, 100)}, true, TKVXMsgPriority::mpNormal)));
  try {
    Receiver->HandleSiteMsg(
        7, Wire(MakeCommAddress(8, 1), {MakeCommAddress(0, 100)}, true, TKVXMsgPriority::mpNormal));
    ADD_FAILURE() << "accepted";
  } catch (const EKVXUnAuthorizedUser& e) {
    // The error names the site, the source and the length, 16 for the 16-character payload, but
    // never the payload itself.
    EXPECT_STREQ(e.what(), "sited id 7 <> 8.1 len=16");
  }
  EXPECT_EQ(Gateway->Relays.size(), 1u);
  EXPECT_THROW(MakeKVX<TKVXCommMsgReceiver>(nullptr), EAbort);
}

// The owner's side of the asynchronous callback.
class TOwner : public TKVXInterfacedObject, public virtual IKVXNetworkClientCallback {
 public:
  // Runs inside Receive before the count goes up, on whichever thread delivers packets, so a throw
  // from it leaves Received unchanged.
  std::function<void(const TKVXBytes&)> OnReceive;
  // Atomic because packets are counted on the callback's own thread while the test reads the count
  // from the main thread.
  std::atomic<int> Received{0};
  std::vector<std::string> Events;  // main thread only

  void Receive(TKVXBytes AData) override {
    if (OnReceive) OnReceive(AData);
    ++Received;
  }
  void Connected() override { Event("connected"); }
  void ConnectionFail(TKVXConnectionError AError, const std::string& AText) override {
    Event("fail " + std::to_string(static_cast<int>(AError)) + " " + AText);
  }
  void Disconnected() override { Event("disconnected"); }

 private:
  // Every connection event must arrive on the main thread; the check fails the test otherwise.
  void Event(const std::string& AName) {
    EXPECT_TRUE(IsMainThread()) << AName;
    Events.push_back(AName);
  }
};

TEST(AsyncNetworkClientCallBack, EventsReachTheMainThreadAndPacketsTheOwnThread) {
  const auto owner = MakeKVX<TOwner>();
  std::thread::id receiving;
  owner->OnReceive = [&](const TKVXBytes&) { receiving = std::this_thread::get_id(); };
  auto callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(owner);
  std::thread network([&] {
    // The calls come from a separate thread, as a network layer's would.
    callback->Connected();
    callback->Receive({1, 2, 3});
    callback->ConnectionFail(TKVXConnectionError::ceRejected, "refused");
    callback->Disconnected();
  });
  network.join();
  EXPECT_TRUE(owner->Events.empty());  // never inline
  // PumpUntil runs the main thread's queued work until the three events and the one packet have
  // arrived.
  ASSERT_TRUE(
      testing::PumpUntil([&] { return owner->Events.size() == 3 && owner->Received == 1; }));
  EXPECT_EQ(owner->Events,
            (std::vector<std::string>{"connected", "fail 1 refused", "disconnected"}));
  // The packet was handled on the callback's own thread, not on the main one.
  EXPECT_NE(receiving, std::this_thread::get_id());
  EXPECT_THROW(MakeKVX<TKVXAsyncNetworkClientCallBack>(nullptr), EAbort);
}

TEST(AsyncNetworkClientCallBack, AReceiverErrorIsLoggedWithoutThePacketAndTheNextGoesOn) {
  testing::TLogCapture log;
  const auto owner = MakeKVX<TOwner>();
  owner->OnReceive = [](const TKVXBytes& AData) {
    // Throws only for the packet starting with 'T', with a parse-style message, to exercise the
    // error path.
    if (AData[0] == 'T') throw EKVXException("Bad nb dest 0: len=30");
  };
  auto callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(owner);
  TKVXBytes bad(30, 'p');  // a comm header claiming source 1.2, then text
  bad[0] = 'T';
  // Zeroing bytes 5 to 12, then putting 2 at byte 5 and 1 at byte 9, gives the src=1.2 in the
  // expected log line; the rest stays 'p'.
  for (int i = 5; i < 13; ++i) bad[size_t(i)] = 0;
  bad[5] = 2;
  bad[9] = 1;
  callback->Receive(bad);
  // The good packet after the failing one must still be delivered; Received counts only it, since
  // the throw skips the increment.
  callback->Receive({'o', 'k'});
  ASSERT_TRUE(testing::WaitFor([&] { return owner->Received == 1; }));
  callback = nullptr;  // joins the thread: the log line is written
  EXPECT_TRUE(log.Log->Contains(
      "E TKVXAsyncNetworkClientCallBack.Receive src=1.2 len=30: Bad nb dest 0: len=30"));
  // No run of the payload's 'p' bytes may reach the log.
  for (const auto& line : log.Log->Lines()) EXPECT_EQ(line.find("ppp"), std::string::npos);
}

// The owner holds the first packet until released: one packet in hand, ten queued.
struct BlockedOwner {
  // entered tells the test that the first packet is in hand; release lets that packet finish.
  std::latch entered{1}, release{1};
  TKVXPtr<TOwner> Owner = MakeKVX<TOwner>();
  BlockedOwner() {
    Owner->OnReceive = [this](const TKVXBytes&) {
      // Received is still 0 only for the first packet, because it is counted after OnReceive
      // returns.
      if (Owner->Received == 0) {
        entered.count_down();
        release.wait();
      }
    };
  }
};

TEST(AsyncNetworkClientCallBack, TheEleventhWaitingPacketHoldsTheNetworkThread) {
  BlockedOwner blocked;
  auto callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(blocked.Owner);
  callback->Receive({0});
  blocked.entered.wait();
  // With one packet in hand, these ten fill the queue.
  for (int i = 1; i <= 10; ++i) callback->Receive({uint8_t(i)});  // fills the queue
  std::atomic<bool> pushed{false};
  std::thread network([&] {
    callback->Receive({11});
    pushed = true;
  });
  // It cannot finish while the owner holds the first packet; give it time to try.
  EXPECT_FALSE(testing::WaitFor([&] { return pushed.load(); }, std::chrono::milliseconds(200)));
  // Once the first packet ends, room frees up, the eleventh push returns and all 12 packets are
  // delivered.
  blocked.release.count_down();
  network.join();
  EXPECT_TRUE(testing::WaitFor([&] { return blocked.Owner->Received == 12; }));
}

TEST(AsyncNetworkClientCallBack, DestructionEndsPromptlyWhileWaitingForAPacket) {
  const auto owner = MakeKVX<TOwner>();
  auto callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(owner);
  callback->Receive({1});
  ASSERT_TRUE(testing::WaitFor([&] { return owner->Received == 1; }));
  callback = nullptr;  // the thread waits in Pop: it is woken and joined
  // Nothing more was queued, so destruction delivers nothing extra.
  EXPECT_EQ(owner->Received, 1);
}

TEST(AsyncNetworkClientCallBack, DestructionEndsPromptlyWithANetworkThreadBlockedInReceive) {
  BlockedOwner blocked;
  auto callback = MakeKVX<TKVXAsyncNetworkClientCallBack>(blocked.Owner);
  callback->Receive({0});
  blocked.entered.wait();
  for (int i = 1; i <= 10; ++i) callback->Receive({uint8_t(i)});
  std::atomic<bool> returned{false};
  // A raw pointer is captured because the owner thread clears callback while this call is still
  // waiting.
  std::thread network([&, raw = callback.get()] {
    raw->Receive({11});  // waits for room, then returns once shut down
    returned = true;
  });
  // Destruction runs on its own thread because it waits for the packet in hand, which ends only
  // after the release below.
  std::thread owner([&] {
    callback = nullptr;  // shuts down: the network thread returns, queued packets are dropped
  });
  EXPECT_TRUE(testing::WaitFor([&] { return returned.load(); }));
  blocked.release.count_down();  // the packet in hand ends, then the thread
  owner.join();
  network.join();
  // Only the packet in hand was delivered; the ten queued packets and the blocked eleventh were
  // dropped.
  EXPECT_EQ(blocked.Owner->Received, 1);
}

}  // namespace
}  // namespace kvx
