/*
 * Tests TKVXAsyncLog, which queues items from AddLog and hands them in batches to an
 * IKVXAsyncCallback on another thread. Flush waits, up to a timeout, until everything queued has
 * been delivered and any retry the callback requested has run. After Finalize, records are
 * dropped. The callback is held weakly, so one that has been released is skipped.
 */
#include "foundation/logging/KVXAsyncLogImpl.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;

// Records each batch's size, its messages and the calling thread under FLock, because the writer
// thread calls in while the test reads the fields.
class TCollector : public TKVXWeakInterfacedObject, public virtual IKVXAsyncCallback {
 public:
  void DoAsynchronousLog(std::vector<TLogItem>& AList) override {
    std::lock_guard lock(FLock);
    Batches.push_back(AList.size());
    for (auto& i : AList) Messages.push_back(i.LogMessage);
    Threads.push_back(std::this_thread::get_id());
    // While retries remain, asks the writer to call again after 1ms.
    if (RetriesWanted > 0) {
      --RetriesWanted;
      Writer->RequestRetry(1ms);
    }
  }
  std::mutex FLock;
  std::vector<size_t> Batches;
  std::vector<std::string> Messages;
  std::vector<std::thread::id> Threads;
  int RetriesWanted = 0;
  IKVXAsyncLog* Writer = nullptr;
};

// Builds an info-level item with message m and class "-"; only the message is checked.
TLogItem AsyncItem(std::string m) { return TLogItem(lvInfo, 1, {}, {}, std::move(m), "-"); }

TEST(TKVXAsyncLog, FlushWaitsForEveryRecordInOrder) {
  auto cb = MakeKVX<TCollector>();
  auto writer = MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>(cb));
  for (int i = 0; i < 1000; ++i) writer->AddLog(AsyncItem(std::to_string(i)));
  ASSERT_TRUE(writer->Flush(5s));
  std::lock_guard lock(cb->FLock);
  ASSERT_EQ(cb->Messages.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(cb->Messages[i], std::to_string(i));
  // Fewer batches than records shows that queued items are grouped, not delivered one per call.
  EXPECT_LT(cb->Batches.size(), 1000u);  // records of a burst share batches
  EXPECT_NE(cb->Threads.front(), std::this_thread::get_id());
  writer->Finalize();
}

TEST(TKVXAsyncLog, RetryKeepsFlushWaitingUntilTheCallbackIsDone) {
  auto cb = MakeKVX<TCollector>();
  auto writer = MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>(cb));
  cb->Writer = writer.get();
  cb->RetriesWanted = 3;
  writer->AddLog(AsyncItem("a"));
  ASSERT_TRUE(writer->Flush(5s));
  std::lock_guard lock(cb->FLock);
  // RetriesWanted goes from 3 to 2 on the call carrying "a", then to 1 and 0 on two empty calls,
  // each of which asks again. The fourth call asks for nothing, giving {1, 0, 0, 0}.
  EXPECT_EQ(cb->Batches, (std::vector<size_t>{1, 0, 0, 0}));  // the retries come with empty batches
  writer->Finalize();
}

TEST(TKVXAsyncLog, AfterFinalizeRecordsAreIgnoredAndAGoneCallbackIsSkipped) {
  auto cb = MakeKVX<TCollector>();
  auto writer = MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>(cb));
  writer->Finalize();
  writer->AddLog(AsyncItem("late"));
  // After Finalize the late record is dropped, and Flush still reports success.
  EXPECT_TRUE(writer->Flush(10ms));
  EXPECT_TRUE(cb->Messages.empty());

  auto cb2 = MakeKVX<TCollector>();
  auto writer2 = MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>(cb2));
  // With its only strong reference gone, the collector is destroyed; Flush must still complete.
  cb2 = nullptr;  // held weakly only
  writer2->AddLog(AsyncItem("nobody"));
  EXPECT_TRUE(writer2->Flush(5s));
  writer2->Finalize();
}

TEST(TKVXAsyncLog, MissingCallbackAsserts) {
  // Constructing the writer without a callback fails an assertion.
  EXPECT_THROW(MakeKVX<TKVXAsyncLog>(TKVXPtr<IKVXAsyncCallback>()), EAbort);
}

}  // namespace
}  // namespace kvx
