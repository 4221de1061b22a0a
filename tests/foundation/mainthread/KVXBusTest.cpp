/*
 * Checks a bus that delivers a payload sent on a named channel to every receiver subscribed to
 * that name. A receiver is either called later through the main loop or called inside Send on the
 * sending thread. The fixture builds a fresh bus and a recording receiver, and drains the main
 * loop first so that leftover deliveries land before the test. Each test subscribes and sends,
 * drains the loop where needed, then reads what the recorder captured and on which thread it ran.
 */
#include "foundation/mainthread/KVXBusSimpleImpl.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using testing::DrainMainLoop;

// Keeps the payload, channel and thread of each delivery, so a test can tell a posted delivery
// from one made inside Send.
class TBusRecorder : public TKVXInterfacedObject, public virtual IKVXBusReceiver {
 public:
  struct TEntry {
    TKVXPtr<IKVXInterface> Payload;
    std::string Channel;
    bool OnMain;
  };
  std::vector<TEntry> Received;
  void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                          const std::string& ASourceChannel) override {
    Received.push_back({APayLoad, ASourceChannel, IsMainThread()});
  }
};

struct Bus : ::testing::Test {
  // Runs whatever is still queued on the main loop, so that calls posted by an earlier test cannot
  // reach this test's receiver.
  void SetUp() override { DrainMainLoop(); }
  TKVXPtr<IKVXBus> TheBus = NewBus();
  TKVXPtr<TBusRecorder> Receiver = MakeKVX<TBusRecorder>();
  // Only the identity of the payload is compared, so any interfaced object will do.
  TKVXPtr<IKVXInterface> Payload = MakeKVX<TBusRecorder>();
};

TEST_F(Bus, MainThreadReceiverRunsLaterOnTheMainThread) {
  EXPECT_EQ(TheBus->GetClassname(), "TKVXBusSimpleImpl");
  // true asks for delivery through the main loop; false asks for a call inside Send on the
  // sender's thread.
  TheBus->Subscribe(Receiver, "Force.Logout", true);
  TheBus->Subscribe(Receiver, "Force.Logout", false);  // the first mode stays, one delivery
  TheBus->Send("Force.Logout", Payload);
  // A main-thread subscription is posted even when Send runs on the main thread, so nothing
  // arrives until the loop is drained.
  EXPECT_TRUE(Receiver->Received.empty());  // not inside Send, also on the main thread
  DrainMainLoop();
  ASSERT_EQ(Receiver->Received.size(), 1u);
  EXPECT_EQ(Receiver->Received[0].Payload, Payload);
  EXPECT_EQ(Receiver->Received[0].Channel, "Force.Logout");
  EXPECT_TRUE(Receiver->Received[0].OnMain);
}

TEST_F(Bus, SameThreadReceiverRunsInsideSend) {
  TheBus->Subscribe(Receiver, "MeetingConnectionProcess.Started", false);
  // Sending from a worker thread shows that a same-thread subscriber runs on the sender's thread,
  // so OnMain comes out false.
  std::thread([&] { TheBus->Send("MeetingConnectionProcess.Started", nullptr); }).join();
  ASSERT_EQ(Receiver->Received.size(), 1u);
  EXPECT_FALSE(Receiver->Received[0].OnMain);
  EXPECT_FALSE(Receiver->Received[0].Payload);  // nil is delivered as nil
}

TEST_F(Bus, UnsubscribeBeforeDeliveryAndFromEveryChannel) {
  TheBus->Subscribe(Receiver, "A", true);
  TheBus->Subscribe(Receiver, "B", false);
  // "A" is posted to the main loop and "B" runs at once, so only "B" is recorded before any
  // draining.
  TheBus->Send("A", Payload);
  TheBus->Send("B", Payload);
  ASSERT_EQ(Receiver->Received.size(), 1u);
  EXPECT_EQ(Receiver->Received[0].Channel, "B");
  // Removes the receiver from both channels at once; the delivery for "A" is still queued and
  // finds no subscriber when the loop drains.
  TheBus->UnSubscribe(Receiver);
  DrainMainLoop();
  EXPECT_EQ(Receiver->Received.size(), 1u);  // the posted delivery of "A" reached nobody
  TheBus->Send("B", Payload);
  EXPECT_EQ(Receiver->Received.size(), 1u);
}

TEST_F(Bus, ChannelNamesAreCaseSensitive) {
  auto other = MakeKVX<TBusRecorder>();
  TheBus->Subscribe(Receiver, "Activity.Infos", false);
  TheBus->Subscribe(other, "activity.infos", false);
  TheBus->Send("Activity.Infos", Payload);
  // Names match exactly, so this send matches neither subscription and Receiver counts only the
  // first send.
  TheBus->Send("ACTIVITY.INFOS", Payload);  // no such channel: dropped
  EXPECT_EQ(Receiver->Received.size(), 1u);
  EXPECT_TRUE(other->Received.empty());
}

TEST_F(Bus, DeliveriesKeepMemberAndSendingOrder) {
  std::vector<std::string> order;
  struct TNamed : TKVXInterfacedObject, IKVXBusReceiver {
    TNamed(std::vector<std::string>& AOrder, std::string AName)
        : Order(AOrder), Name(std::move(AName)) {}
    void BusMessageReceived(const TKVXPtr<IKVXInterface>&, const std::string& AChannel) override {
      Order.push_back(Name + AChannel);
    }
    std::vector<std::string>& Order;
    std::string Name;
  };
  // These are three separate objects, and the names only label the output. The expected 1X, 2X, 1Y
  // shows two things: the members of a channel run in the order they subscribed, and queued sends
  // run in the order they were made.
  TheBus->Subscribe(MakeKVX<TNamed>(order, "1"), "X", true);
  TheBus->Subscribe(MakeKVX<TNamed>(order, "2"), "X", true);
  TheBus->Subscribe(MakeKVX<TNamed>(order, "1"), "Y", true);
  TheBus->Send("X", nullptr);
  TheBus->Send("Y", nullptr);
  DrainMainLoop();
  EXPECT_EQ(order, (std::vector<std::string>{"1X", "2X", "1Y"}));
}

TEST_F(Bus, SameThreadReceiverMaySendAgain) {
  struct TRelay : TKVXInterfacedObject, IKVXBusReceiver {
    IKVXBus* Bus = nullptr;
    void BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad, const std::string&) override {
      // Sends again from inside a delivery. For a same-thread subscriber, "Out" is delivered
      // before the outer Send returns.
      Bus->Send("Out", APayLoad);
    }
  };
  auto relay = MakeKVX<TRelay>();
  relay->Bus = TheBus.get();
  TheBus->Subscribe(relay, "In", false);
  TheBus->Subscribe(Receiver, "Out", false);
  TheBus->Send("In", Payload);
  ASSERT_EQ(Receiver->Received.size(), 1u);
  EXPECT_EQ(Receiver->Received[0].Channel, "Out");
  TheBus->UnSubscribe(relay);
}

TEST_F(Bus, EmptyNamesAndMissingReceiversAreAssertions) {
  // Captures the log so that each assertion message stays out of the output. A name made only of
  // spaces counts as empty and raises EAbort, as does a nil receiver.
  testing::TLogCapture capture;
  EXPECT_THROW(TheBus->Subscribe(Receiver, "  ", true), EAbort);
  EXPECT_THROW(TheBus->Subscribe(nullptr, "A", true), EAbort);
  EXPECT_THROW(TheBus->Send("", nullptr), EAbort);
}

}  // namespace
}  // namespace kvx
