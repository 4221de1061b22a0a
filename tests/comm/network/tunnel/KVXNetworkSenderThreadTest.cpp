/*
 * Tests the queueing, priority order and upload pacing of the network sender thread. A subclass
 * records each TCP write as its priority and size and can stage a pending message to finish first;
 * the manual clock starts at 1000 and moves only when a test advances it. Most tests call
 * SendQueued by hand on a thread that was never started, so each pass runs once and its result can
 * be checked exactly. QueueStatus shows the queue counts, and GetMitigateMaxUpload shows the byte
 * budget per window taken from a QoS upload maximum. The last test starts the thread and checks
 * that it joins and leaves a monitor's QoS list.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "comm/network/tunnel/KVXNetworkSenderThreadImpl.h"
#include "comm/qos/KVXQoSAwareListImpl.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {
namespace {

// Records each fragment written; a pending message to finish can be staged.
class TRecordingSenderThread : public TKVXNetworkSenderThread {
 public:
  using TKVXNetworkSenderThread::SendQueued;
  explicit TRecordingSenderThread(TKVXPtr<IKVXClock> AClock)
      : TKVXNetworkSenderThread(std::move(AClock)) {}
  // The worker must stop before this class's members go, since a running SendTCP would still touch
  // FLock and FLog.
  ~TRecordingSenderThread() override { TerminateAndWaitFor(); }

  std::vector<std::string> Log() {
    std::lock_guard lock(FLock);
    return FLog;
  }
  size_t BytesSent() {
    std::lock_guard lock(FLock);
    return FBytes;
  }
  bool WaitForBytes(size_t ABytes) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FBytes >= ABytes; });
  }
  int PendingTurns = 0;

 protected:
  // Records "H n" or "N n" for each fragment and wakes WaitForBytes.
  bool SendTCP(const TKVXNetworkMessageToSend& AMsg) override {
    std::lock_guard lock(FLock);
    FLog.push_back(std::string(AMsg.Priority == TKVXQueuePriority::qpHigh ? "H " : "N ") +
                   std::to_string(AMsg.Message.size()));
    FBytes += AMsg.Message.size();
    FChanged.notify_all();
    return true;
  }
  bool SendUDP(const TKVXNetworkMessageToSend&) override { return false; }
  // Each staged turn reports one pending message finished; with no turns left it reports nothing
  // pending.
  bool FlushPendingOutput() override {
    if (PendingTurns == 0) return false;
    --PendingTurns;
    std::lock_guard lock(FLock);
    FLog.push_back("pending");
    return true;
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FLog;
  size_t FBytes = 0;
};

// A message cut into ACount fragments of 513 bytes on the wire (marker and 512 bytes).
TKVXBytes Fragmented(size_t ACount, uint8_t AFirst = 'a') {
  TKVXBytes m(ACount * 512, 'q');
  m[0] = AFirst;
  return m;
}

class KVXNetworkSenderThreadTest : public ::testing::Test {
 protected:
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>(1000);
  TIdThreadPtr<TRecordingSenderThread> Thread = NewIdThread<TRecordingSenderThread>(Clock);
};

TEST_F(KVXNetworkSenderThreadTest, HighPriorityGoesFirstWhateverTheOrderOfSends) {
  Thread->Send(TKVXBytes{'n', '1'}, TNetworkProtocol::npTCP, TKVXMsgPriority::mpNormal);
  Thread->Send(TKVXBytes{'n', '2', '2'}, TNetworkProtocol::npTCP, TKVXMsgPriority::mpNormal);
  Thread->Send(TKVXBytes{'H', '1'}, TNetworkProtocol::npTCP, TKVXMsgPriority::mpHigh);
  // The counts are 0 for SH, 1 for H and 2 for N.
  EXPECT_EQ(Thread->QueueStatus(), "NbMsgInQueue SH H N: 0 1 2 ");
  Thread->SendQueued();
  EXPECT_EQ(Thread->Log(), (std::vector<std::string>{"H 2", "N 2", "N 3"}));
  EXPECT_TRUE(Thread->IsSendQueueEmpty());
}

TEST_F(KVXNetworkSenderThreadTest, NormalTrafficIsPacedByOneFiftiethOfTheUploadPerWindow) {
  Thread->Send(Fragmented(100), TNetworkProtocol::npTCP, TKVXMsgPriority::mpNormal);
  Thread->SendQueued();  // no QoS result yet: no limit
  EXPECT_EQ(Thread->BytesSent(), 100u * 513);

  TKVXNetworkFlowAnalysis upload;
  upload.Max = 1000000;
  // An upload maximum of 1000000 gives 1000000 / 50 = 20000 bytes per window.
  Thread->HandleQoSResults(upload);
  EXPECT_EQ(Thread->GetMitigateMaxUpload(), 20000u);
  // Moving the clock by 21 starts a new window.
  Clock->Advance(21);
  Thread->Send(Fragmented(100), TNetworkProtocol::npTCP, TKVXMsgPriority::mpNormal);
  Thread->SendQueued();
  // 38 fragments make 19494 bytes, still under 20000, so the 39th is sent and the window ends at
  // 20007.
  const size_t window = 39 * 513;  // the 39th fragment starts below 20000 bytes
  EXPECT_EQ(Thread->BytesSent(), 100u * 513 + window);
  Thread->SendQueued();  // same window
  EXPECT_EQ(Thread->BytesSent(), 100u * 513 + window);

  // High priority passes a full window, and counts into it.
  Thread->Send(TKVXBytes{'H', 'i'}, TNetworkProtocol::npTCP, TKVXMsgPriority::mpHigh);
  Thread->SendQueued();
  EXPECT_EQ(Thread->BytesSent(), 100u * 513 + window + 2);
  Clock->Advance(21);
  Thread->SendQueued();
  // The next window sends 39 more of the 61 fragments left.
  EXPECT_EQ(Thread->BytesSent(), 100u * 513 + 2 * window + 2);
}

TEST_F(KVXNetworkSenderThreadTest, WaitFlagHoldsEverythingAndThePendingMessageGoesFirst) {
  // While the flag is set SendQueued writes nothing, whatever the priority.
  Thread->SetWaitForANewConnection(true);
  EXPECT_TRUE(Thread->GetWaitForANewConnection());
  Thread->Send(TKVXBytes{'a', 'b'}, TNetworkProtocol::npTCP, TKVXMsgPriority::mpNormal);
  Thread->Send(TKVXBytes{'A', 'B'}, TNetworkProtocol::npTCP, TKVXMsgPriority::mpHigh);
  Thread->SendQueued();
  EXPECT_TRUE(Thread->Log().empty());
  EXPECT_EQ(Thread->QueueStatus(), "NbMsgInQueue SH H N: 0 1 1 ");

  Thread->SetWaitForANewConnection(false);
  Thread->PendingTurns = 1;
  // The first pass only finishes the pending message; queued messages wait for the next pass.
  Thread->SendQueued();
  EXPECT_EQ(Thread->Log(), (std::vector<std::string>{"pending"}));
  Thread->SendQueued();
  EXPECT_EQ(Thread->Log(), (std::vector<std::string>{"pending", "H 2", "N 2"}));
}

TEST_F(KVXNetworkSenderThreadTest, RunningThreadSendsAndJoinsTheMonitorsQoSList) {
  // The monitor's listener list: the thread joins it and leaves it on Finalize.
  class TMonitorWithList : public TKVXQoSAwareList, public virtual IKVXNetworkMonitor {
   public:
    void HandlePushMsgInQueue(std::span<const uint8_t> AMsg) override { Pushed += AMsg.size(); }
    void HandleReceiveMsg(std::span<const uint8_t>) override {}
    void SetID(int32_t) override {}
    int32_t GetID() override { return 0; }
    std::atomic<size_t> Pushed{0};
  };
  const auto monitor = MakeKVX<TMonitorWithList>();
  Thread->SetNetworkMonitor(monitor);
  TKVXNetworkFlowAnalysis upload;
  upload.Max = 1000000;
  // The thread has joined the monitor's list, so NotifyAll reaches it and sets the 20000 budget.
  monitor->NotifyAll(upload, {}, 0, 0);
  EXPECT_EQ(Thread->GetMitigateMaxUpload(), 20000u);

  Thread->Start();
  Thread->Send(Fragmented(3), TNetworkProtocol::npTCP, TKVXMsgPriority::mpNormal);
  EXPECT_TRUE(Thread->WaitForBytes(3 * 513));
  // The monitor counts the message's 3 * 512 bytes, not the 3 * 513 written on the wire.
  EXPECT_EQ(monitor->Pushed, 3u * 512);
  Thread->Finalize();
  upload.Max = 50;
  monitor->NotifyAll(upload, {}, 0, 0);
  // After Finalize the thread is out of the list, so the limit of 50 does not reach it.
  EXPECT_EQ(Thread->GetMitigateMaxUpload(), 20000u);
  Thread->TerminateAndWaitFor();
}

}  // namespace
}  // namespace kvx
