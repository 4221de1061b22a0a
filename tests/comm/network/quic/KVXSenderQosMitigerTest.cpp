// The sender QoS mitiger around a recording client: the threshold, what waits and what passes,
// order, and the end of pacing. Its traffic is timed on a clock that stands still, so the
// estimate is the released bytes over the 2000 ms window: bytes / 2 per second.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KVXNetworkClientTestDoubles.h"
#include "comm/network/quic/KVXSenderQosMitigerImpl.h"

namespace kvx {
namespace {

// The longest wait for the pacing thread or the wrapped client.
constexpr auto kWait = std::chrono::seconds(10);

// What the wrapped client was asked to send, from any thread.
class TLockedClient : public test::TScriptedNetworkClient {
 public:
  TLockedClient() : TScriptedNetworkClient("Inner") {}
  // Called from the pacing thread, so each send is recorded under the lock. The record is payload,
  // "@", logical channel, then H or N for priority; reliability is ignored.
  void Send(TKVXBytes AData, int64_t ALogicalChannel, bool, TKVXMsgPriority APriority) override {
    std::lock_guard lock(FLock);
    FSent.push_back(std::string(AData.begin(), AData.end()) + "@" +
                    std::to_string(ALogicalChannel) +
                    (APriority == TKVXMsgPriority::mpHigh ? "H" : "N"));
    FChanged.notify_all();
  }
  std::vector<std::string> Sent() {
    std::lock_guard lock(FLock);
    return FSent;
  }
  // Returns false if the count is still short after kWait.
  bool WaitCount(size_t ACount) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, kWait, [&] { return FSent.size() >= ACount; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FSent;
};

// A monitor that is also a QoS listener list.
class TListMonitor : public test::TCountingMonitor, public virtual IKVXQoSAwareList {
 public:
  // Lets a test see the mitiger join this list on SetNetworkMonitor and leave it on Finalize.
  void Add(const TKVXPtr<IKVXQoSAware>& AItem) override { Items.push_back(AItem); }
  void Remove(const TKVXPtr<IKVXQoSAware>& AItem) override { std::erase(Items, AItem); }
  void Clear() override { Items.clear(); }
  void NotifyAll(const TKVXNetworkFlowAnalysis&, const TKVXNetworkFlowAnalysis&, int32_t,
                 int32_t) override {}
  std::vector<TKVXPtr<IKVXQoSAware>> Items;
};

TKVXBytes Bytes(size_t ALength, char AFill) { return TKVXBytes(ALength, uint8_t(AFill)); }

class KVXSenderQosMitigerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!Mitiger->IsFinalized()) Mitiger->Finalize();
  }
  // Feeds a QoS result whose first field is the upload maximum that the threshold is derived from.
  void Upload(uint32_t AMax) { Mitiger->HandleQoSResults({AMax, 0}, {}, 0, 0); }
  // Lets the pacing thread take ATurns more turns.
  bool Turns(uint64_t ATurns) {
    const uint64_t target = Mitiger->GetTurnCount() + ATurns;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (Mitiger->GetTurnCount() < target)
      if (std::chrono::steady_clock::now() > deadline || !Mitiger->IsPacing())
        return false;
      else
        std::this_thread::yield();
    return true;
  }

  TKVXPtr<TLockedClient> Inner = MakeKVX<TLockedClient>();
  // The clock never moves, so the estimate depends only on the bytes released.
  TKVXPtr<TKVXSenderQosMitiger> Mitiger =
      MakeKVX<TKVXSenderQosMitiger>(Inner, MakeKVX<TKVXManualClock>());
};

TEST_F(KVXSenderQosMitigerTest, TheThresholdIsThirtyPercentOfTheUploadMaximum) {
  const struct {
    uint32_t Max;
    int32_t Threshold;
  } cases[] = {{1000, 300}, {0, 0}, {5, 2}, {15, 5}, {4000000000u, 1200000000}};
  for (const auto& c : cases) {
    Upload(c.Max);
    EXPECT_EQ(Mitiger->GetMitigedBandwidth(), c.Threshold) << c.Max;
  }
}

TEST_F(KVXSenderQosMitigerTest, NormalMessagesWaitForAResultWhileHighOnesPass) {
  Mitiger->Send(Bytes(1, 'n'), 3, true, TKVXMsgPriority::mpNormal);
  Mitiger->Send(Bytes(1, 'h'), 4, false, TKVXMsgPriority::mpHigh);
  // The one-argument Send goes on channel 1 at high priority, so it passes like "h".
  Mitiger->Send(Bytes(1, 'd'));
  ASSERT_TRUE(Inner->WaitCount(2));
  // Five more turns with no result still hold back "n".
  ASSERT_TRUE(Turns(5));
  EXPECT_EQ(Inner->Sent(), (std::vector<std::string>{"h@4H", "d@1H"}));

  Upload(1000);
  ASSERT_TRUE(Inner->WaitCount(3));
  EXPECT_EQ(Inner->Sent().back(), "n@3N");
}

TEST_F(KVXSenderQosMitigerTest, ReleasesInOrderWhileTheEstimateIsUnderTheThreshold) {
  // After "a", the estimate is 400 / 2 = 200, under 300, so "b" goes too. That makes 800 / 2 =
  // 400, so "c" and "d" wait.
  Upload(1000);  // 300 bytes/s: two 400-byte messages take the estimate to 400
  for (char c : std::string("abcd")) Mitiger->Send(Bytes(400, c), true, TKVXMsgPriority::mpNormal);
  ASSERT_TRUE(Inner->WaitCount(2));
  ASSERT_TRUE(Turns(5));
  const auto sent = Inner->Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::string(400, 'a') + "@1N");
  EXPECT_EQ(sent[1], std::string(400, 'b') + "@1N");

  // A threshold of 3000 lets the two waiting messages out in order.
  Upload(10000);
  ASSERT_TRUE(Inner->WaitCount(4));
  EXPECT_EQ(Inner->Sent()[3], std::string(400, 'd') + "@1N");
}

TEST_F(KVXSenderQosMitigerTest, FinalizeEndsPacingAndSendsNothingMore) {
  auto monitor = MakeKVX<TListMonitor>();
  auto owner = MakeKVX<test::TRecordingCallback>();
  Mitiger->SetNetworkMonitor(monitor);
  // SetNetworkMonitor registers the mitiger as a QoS listener on the monitor.
  ASSERT_EQ(monitor->Items.size(), 1u);
  Mitiger->Connect("host", NewProperties(), owner);
  ASSERT_TRUE(Inner->Callback());
  // The mitiger passes its own callback to the wrapped client and relays events to the owner.
  Inner->Callback()->Connected();
  Inner->Callback()->Receive(TKVXBytes{1, 2});
  EXPECT_EQ(owner->Events(), "Connected;Receive 2;");

  Mitiger->Send(Bytes(1, 'q'), true, TKVXMsgPriority::mpNormal);
  // The queued normal message and a later high one must both stay unsent, even with a QoS result
  // arriving after Finalize.
  Mitiger->Finalize();
  Upload(1000);
  Mitiger->Send(Bytes(1, 'h'));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (Mitiger->IsPacing()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
  EXPECT_TRUE(Inner->Sent().empty());
  EXPECT_TRUE(monitor->Items.empty());
  // Finalize also removes the listener, finalizes the wrapped client and clears its callback.
  EXPECT_TRUE(Inner->Finalized);
  EXPECT_FALSE(Inner->Callback());
}

}  // namespace
}  // namespace kvx
