/*
 * Tests the end points that the factory builds. Each one takes its address from the generator or
 * from the caller and is registered in the receiver list under that address. It sends through the
 * gateway stamped with its own address and priority, and passes received messages to its receiver
 * directly, on a pool thread, or on the main thread, depending on the receiver type. The fixture
 * wires one list, generator, recording gateway and recording receiver into the factory. Tests play
 * the network side by calling Receive on the object that List->Find returns.
 */
#include "comm/message/KVXCommEndPointImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "CommTestDoubles.h"
#include "KVXThreadsTestUtils.h"
#include "comm/message/KVXCommReceiverImpl.h"
#include "foundation/reports/KVXException.h"
#include "foundation/threads/KVXThreadObjects.h"

namespace kvx {
namespace {

using test::MsgFrom;
using test::TRecordingGateway;
using test::TRecordingReceiver;

struct CommEndPoints : ::testing::Test {
  TKVXPtr<TKVXCommReceiverList> List = MakeKVX<TKVXCommReceiverList>();
  TKVXPtr<TKVXCommAddressGenerator> Generator = MakeKVX<TKVXCommAddressGenerator>();
  TKVXPtr<TRecordingGateway> Gateway = MakeKVX<TRecordingGateway>();
  TKVXPtr<TKVXCommEndPointFactory> Factory =
      MakeKVX<TKVXCommEndPointFactory>(List, Generator, Gateway);
  TKVXPtr<TRecordingReceiver> Receiver = MakeKVX<TRecordingReceiver>();
  std::vector<TKVXPtr<IKVXCommEndPoint>> EndPoints;  // finalized at the end

  // The site id must be set before any address is generated, since GetUniqueAddress aborts on a
  // generator without one.
  void SetUp() override { Generator->InitSiteId(42); }
  // Only end points a test has not finalized itself are finalized here, since finalizing also
  // removes the list registration. The main loop is then drained so that main-thread deliveries
  // still queued run before the next test.
  void TearDown() override {
    for (auto& e : EndPoints)
      if (!IsIntfFinalized(e)) FinalizeIntf(e);
    testing::DrainMainLoop();
  }
  // An empty AAddress makes the factory generate one. Every end point is kept in EndPoints so
  // TearDown can finalize it.
  TKVXPtr<IKVXCommEndPoint> Make(TKVXCommReceiverType AType, TKVXCommAddress AAddress = {},
                                 TKVXMsgPriority APriority = TKVXMsgPriority::mpNormal) {
    EndPoints.push_back(Factory->CreateCommEndPointEx(Receiver, AType, AAddress, APriority));
    return EndPoints.back();
  }
};

TEST_F(CommEndPoints, AddressesAreGeneratedOrKeptAndBoundOnce) {
  // Generated addresses carry the site id 42 and consecutive object ids whatever the receiver
  // type: the first is 1310897609 and the second 1310897610.
  EXPECT_EQ(Make(TKVXCommReceiverType::rtDirect)->GetCommAddress(),
            MakeCommAddress(42, 1310897609));
  EXPECT_EQ(Make(TKVXCommReceiverType::rtInThread)->GetCommAddress(),
            MakeCommAddress(42, 1310897610));
  // A caller-given address is used as is, even one on site 0, and the end point itself is what the
  // list returns for it.
  const auto fixed =
      Make(TKVXCommReceiverType::rtDirect, MakeCommAddress(0, 100), TKVXMsgPriority::mpHigh);
  EXPECT_EQ(fixed->GetCommAddress(), MakeCommAddress(0, 100));
  EXPECT_EQ(List->Find(MakeCommAddress(0, 100)), fixed);

  // Another receiver on a bound address is a programming error; the same one again is not.
  EXPECT_THROW(Factory->CreateCommEndPointEx(Receiver, TKVXCommReceiverType::rtDirect,
                                             MakeCommAddress(0, 100), TKVXMsgPriority::mpHigh),
               EAbort);
  const auto other = MakeKVX<TRecordingReceiver>();
  // List->Add refuses a different receiver on a bound address but accepts the registered end point
  // again.
  EXPECT_THROW(List->Add(MakeCommAddress(0, 100), other), EAbort);
  List->Add(MakeCommAddress(0, 100), TKVXPtr<IKVXCommReceiver>(Supports<IKVXCommReceiver>(fixed)));
  EXPECT_THROW(List->Add(MakeCommAddress(0, 0), other), EAbort);    // "a"
  EXPECT_THROW(List->Add(MakeCommAddress(0, 7), nullptr), EAbort);  // "r"
  // Casting 3 to TKVXCommReceiverType gives a value the factory does not accept, so creation
  // aborts.
  EXPECT_THROW(Factory->CreateCommEndPointEx(Receiver, TKVXCommReceiverType(3), {},
                                             TKVXMsgPriority::mpNormal),
               EAbort);  // "rt"

  // Finalizing the end point removes its registration from the list.
  FinalizeIntf(fixed);
  EXPECT_FALSE(List->Find(MakeCommAddress(0, 100)));
  List->Remove(MakeCommAddress(0, 100));  // absent: nothing happens
}

// A fresh generator aborts until it has a site id, and a negative id is refused while 0 is
// allowed. Its third address is 1310897611, two past the fixture's first, so each generator counts
// from the same start and adds one per call.
TEST_F(CommEndPoints, GeneratorNeedsTheSiteAndNeverWraps) {
  const auto fresh = MakeKVX<TKVXCommAddressGenerator>();
  EXPECT_THROW(fresh->GetUniqueAddress(), EAbort);  // "s"
  EXPECT_THROW(fresh->InitSiteId(-1), EAbort);
  fresh->InitSiteId(0);
  int64_t last = 0;
  for (int i = 0; i < 3; ++i) last = fresh->GetUniqueAddress().ObjId;
  EXPECT_EQ(last, 1310897611);
}

TEST_F(CommEndPoints, SendsCarryTheOwnAddressAndPriority) {
  const auto high = Make(TKVXCommReceiverType::rtDirect, {}, TKVXMsgPriority::mpHigh);
  // The single-address form relays without the List flag, and the end point's own mpHigh goes with
  // it.
  high->Send(MakeCommAddress(0, 100), TKVXCommMsg(std::string_view("a")), true);
  // The list form relays once with both targets and List set, and passes reliable=false on.
  high->Send({MakeCommAddress(0, 100), MakeCommAddress(7, 1)}, TKVXCommMsg(std::string_view("b")),
             false);
  // SendPrioritizedMsg overrides the end point's priority for this one message only.
  Supports<IKVXCommPrioritizedMsgSender>(high)->SendPrioritizedMsg(
      MakeCommAddress(3, 3), TKVXCommMsg(std::string_view("c")), true, TKVXMsgPriority::mpNormal);
  // Each send is exactly one relay, even with two targets, so the gateway gets the whole target
  // list at once.
  ASSERT_EQ(Gateway->Relays.size(), 3u);
  const auto& r = Gateway->Relays;
  // The source address is stamped by the end point, not given by the caller.
  EXPECT_EQ(r[0].Msg->GetSourceAddress(), high->GetCommAddress());
  EXPECT_EQ(r[0].Msg->GetMsg().AsString(), "a");
  EXPECT_FALSE(r[0].List);
  EXPECT_EQ(r[0].Priority, TKVXMsgPriority::mpHigh);
  EXPECT_TRUE(r[1].List);
  EXPECT_EQ(r[1].Targets.size(), 2u);
  EXPECT_FALSE(r[1].Reliable);
  EXPECT_EQ(r[2].Priority, TKVXMsgPriority::mpNormal);

  // A view given to Send is copied: the message may outlive the viewed bytes.
  const TKVXBytes bytes = {'v'};
  high->Send(MakeCommAddress(0, 100), TKVXCommMsg::View(bytes), true);
  EXPECT_FALSE(Gateway->Relays.back().Msg->GetMsg().IsView());
}

TEST_F(CommEndPoints, DirectAndInitializedReceivers) {
  const auto direct = Make(TKVXCommReceiverType::rtDirect);
  // A direct end point calls the receiver on the calling thread, so the count is 1 as soon as
  // Receive returns.
  List->Find(direct->GetCommAddress())->Receive(MsgFrom(MakeCommAddress(1, 1), "x"));
  EXPECT_EQ(Receiver->Count(), 1u);

  // A proxy server's end point gets its receiver later.
  const auto late = MakeKVX<TKVXCommEndPoint>(MakeCommAddress(42, 5), TKVXMsgPriority::mpNormal,
                                              Gateway, List, nullptr);
  // An end point built with a null receiver aborts on Receive until InitReceiver gives it one, and
  // InitReceiver refuses null.
  EXPECT_THROW(late->Receive(MsgFrom(MakeCommAddress(1, 1), "x")), EAbort);
  EXPECT_THROW(late->InitReceiver(nullptr), EAbort);
  late->InitReceiver(Receiver);
  late->Receive(MsgFrom(MakeCommAddress(1, 1), "y"));
  EXPECT_EQ(Receiver->Count(), 2u);
  late->Finalize();
  // Object id 0 is refused at construction.
  EXPECT_THROW(MakeKVX<TKVXCommEndPoint>(MakeCommAddress(42, 0), TKVXMsgPriority::mpNormal, Gateway,
                                         List, nullptr),
               EAbort);
}

TEST_F(CommEndPoints, ThreadedReceiverDeliversABurstInOrderOneAtATime) {
  std::atomic<int> inFlight{0}, maxInFlight{0};
  // The delegate counts calls in progress and records the highest count seen. Yielding widens the
  // window in which a second delivery could overlap.
  Receiver->OnReceive = [&](const TKVXPtr<IKVXCommReceivedMsg>&) {
    const int now = ++inFlight;
    maxInFlight = std::max(maxInFlight.load(), now);
    std::this_thread::yield();
    --inFlight;
  };
  const auto endPoint = Make(TKVXCommReceiverType::rtInThread);
  const auto registered = List->Find(endPoint->GetCommAddress());
  // Fifty messages from site 2 are pushed from another thread while the test thread pushes its
  // hundred, so the two bursts interleave in the queue.
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) registered->Receive(MsgFrom(MakeCommAddress(2, 1), "o"));
  });
  for (int i = 0; i < 100; ++i)
    registered->Receive(MsgFrom(MakeCommAddress(1, 1), std::to_string(i)));
  other.join();
  // All 150 must arrive, and maxInFlight then shows that no two deliveries ran at once.
  ASSERT_TRUE(Receiver->WaitForCount(150));
  EXPECT_EQ(maxInFlight, 1);
  int expected = 0;
  // Only site 1's messages are checked for order. The other thread's may fall anywhere between
  // them, but "0" to "99" must come in sequence, which leaves expected at 100.
  for (const auto& m : Receiver->Msgs()) {
    if (m->GetSourceAddress().SiteId == 1) {
      EXPECT_EQ(m->GetMsg().AsString(), std::to_string(expected++));
    }
  }
  EXPECT_EQ(expected, 100);
}

TEST_F(CommEndPoints, ThreadedReceiverTakesAMessagePushedDuringTheDrainAlone) {
  std::latch entered(1), release(1);
  std::atomic<int> calls{0};
  Receiver->OnReceive = [&](const TKVXPtr<IKVXCommReceivedMsg>&) {
    // Only the first call blocks: entered tells the test that "first" is being delivered, and
    // release holds it there.
    if (calls++ == 0) {
      entered.count_down();
      release.wait();
    }
  };
  const auto registered = List->Find(Make(TKVXCommReceiverType::rtInThread)->GetCommAddress());
  registered->Receive(MsgFrom(MakeCommAddress(1, 1), "first"));
  entered.wait();  // the run is delivering "first"
  // "second" is queued while the pool thread is still inside the delegate for "first".
  registered->Receive(MsgFrom(MakeCommAddress(1, 1), "second"));
  release.count_down();
  ASSERT_TRUE(Receiver->WaitForCount(2));  // no further message needed to flush it
  EXPECT_EQ(Receiver->Msgs()[1]->GetMsg().AsString(), "second");
}

TEST_F(CommEndPoints, ThreadedReceiverGoesOnAfterARaisingDelegate) {
  testing::TLogCapture log;  // the pool logs the exception
  std::latch queued(1);
  std::atomic<int> calls{0};
  Receiver->OnReceive = [&](const TKVXPtr<IKVXCommReceivedMsg>& m) {
    ++calls;
    // Holding "1" until all three are queued puts "2" and "3" behind it before "2" raises.
    if (m->GetMsg().AsString() == "1") queued.wait();  // hold until all three are queued
    if (m->GetMsg().AsString() == "2") throw EKVXException("delegate failed");
  };
  const auto registered = List->Find(Make(TKVXCommReceiverType::rtInThread)->GetCommAddress());
  for (const char* text : {"1", "2", "3"})
    registered->Receive(MsgFrom(MakeCommAddress(1, 1), text));
  queued.count_down();
  // The expectations show that "2" reached the delegate (calls is 3) but is not in Msgs, while "3"
  // is still delivered after the throw.
  ASSERT_TRUE(Receiver->WaitForCount(2));
  const auto msgs = Receiver->Msgs();
  EXPECT_EQ(msgs[0]->GetMsg().AsString(), "1");
  EXPECT_EQ(msgs[1]->GetMsg().AsString(), "3");
  EXPECT_EQ(calls, 3);
}

TEST_F(CommEndPoints, MainThreadReceiverDeliversOnTheMainThreadUnlessFinalized) {
  std::vector<bool> onMain;
  Receiver->OnReceive = [&](const TKVXPtr<IKVXCommReceivedMsg>&) {
    onMain.push_back(IsMainThread());
  };
  const auto endPoint = Make(TKVXCommReceiverType::rtInMainThread);
  const auto registered = List->Find(endPoint->GetCommAddress());
  // Deliveries are pushed from a thread that is not the main thread.
  std::thread network([&] {
    registered->Receive(MsgFrom(MakeCommAddress(1, 1), "a"));
    registered->Receive(MsgFrom(MakeCommAddress(1, 1), "b"));
  });
  network.join();
  // Nothing is delivered before the main loop runs, even after both pushes have returned.
  EXPECT_EQ(Receiver->Count(), 0u);
  ASSERT_TRUE(testing::PumpUntil([&] { return Receiver->Count() == 2; }));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
  EXPECT_EQ(Receiver->Msgs()[1]->GetMsg().AsString(), "b");

  // "late" is queued for the main thread, and the end point is finalized before the loop runs.
  registered->Receive(MsgFrom(MakeCommAddress(1, 1), "late"));
  FinalizeIntf(endPoint);
  testing::DrainMainLoop();
  // The queued "late" is dropped because the end point was finalized first, so the count stays at
  // 2.
  EXPECT_EQ(Receiver->Count(), 2u);
  // The registered object still aborts on a null message after finalizing.
  EXPECT_THROW(registered->Receive(nullptr), EAbort);
}

}  // namespace
}  // namespace kvx
