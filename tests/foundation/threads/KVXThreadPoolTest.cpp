#include "foundation/threads/KVXThreadPoolImpl.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <set>

#include "KVXThreadsTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using testing::TLogCapture;
using testing::WaitFor;

std::string CurrentThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

TEST(KVXThreadPool, WorkerNamesFollowThePoolName) {
  EXPECT_EQ(ThreadPoolWorkerName("Webservice", 1), "Webservice    1");
  EXPECT_EQ(ThreadPoolWorkerName("Webservice", 8), "Webservice    8");
  EXPECT_EQ(ThreadPoolWorkerName("AVeryLongPoolName", 12), "AVeryLongPoo 12");
}

TEST(KVXThreadPoolTsan, RunsTasksInQueueingOrderOnNamedWorkers) {
  auto pool = NewThreadPool("Webservice", 1);
  std::mutex lock;
  std::vector<int> order;
  std::string name;
  for (int i = 0; i < 50; ++i)
    QueueProc(pool, [&, i] {
      std::lock_guard l(lock);
      order.push_back(i);
      name = CurrentThreadName();
    });
  Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_EQ(name, "Webservice    1");
}

TEST(KVXThreadPoolTsan, TerminateRunsQueuedTasksThenRefusesNewOnes) {
  TLogCapture capture;
  auto pool = NewThreadPool("Default", 4);
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i)
    QueueProc(pool, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++ran;
    });
  auto terminator = Supports<IKVXThreadPoolTerminator>(pool);
  terminator->Terminate();
  EXPECT_EQ(ran, 10);
  QueueProc(pool, [&] { ++ran; });
  terminator->Terminate();  // a second Terminate does nothing
  EXPECT_EQ(ran, 10);
  EXPECT_TRUE(capture.Log->Contains("D:TKVXThreadPool.QueueTask called after Terminate"));
}

TEST(KVXThreadPoolTsan, RaisingTaskIsLoggedAndItsWorkerGoesOn) {
  TLogCapture capture;
  auto pool = NewThreadPool("AsyncFilter", 1);
  std::atomic<int> after{0};
  QueueProc(pool, [] { throw EKVXException("task failed"); });
  QueueProc(pool, [&] { ++after; });
  Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(capture.Log->Contains("E:task failed|"));
}

TEST(KVXThreadPoolTsan, SpreadsTasksOverWorkers) {
  auto pool = NewThreadPool("Spread", 4);
  std::mutex lock;
  std::set<std::thread::id> ids;
  std::atomic<int> waiting{0};
  for (int i = 0; i < 4; ++i)
    QueueProc(pool, [&] {
      ++waiting;
      WaitFor([&] { return waiting == 4; });  // all four block until each has a worker
      std::lock_guard l(lock);
      ids.insert(std::this_thread::get_id());
    });
  Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
  EXPECT_EQ(ids.size(), 4u);
}

TEST(KVXThreadPoolTsan, CrossPoolKeepsTasksQueuedAfterTerminate) {
  auto pool = MakeKVX<TKVXCrossThreadPool>(2, "AsyncLog");
  std::atomic<int> ran{0};
  for (int i = 0; i < 10; ++i) QueueProc(pool, [&] { ++ran; });
  pool->Terminate();
  EXPECT_EQ(ran, 10);
  auto task = MakeKVX<TKVXProcTask>([&] { ++ran; });
  pool->QueueTask(task);
  EXPECT_EQ(pool->QueuedCount(), 1u);
  EXPECT_EQ(task->RefCount(), 2);  // held by the queue until the pool goes
  pool = nullptr;
  EXPECT_EQ(task->RefCount(), 1);
  EXPECT_EQ(ran, 10);
}

TEST(KVXThreadPoolTsan, BlockingQueueTakeWaitsForPut) {
  TKVXBlockingQueue<int> q;
  std::atomic<int> got{0};
  std::thread t([&] { got = q.Take(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(got, 0);
  q.Put(7);
  t.join();
  EXPECT_EQ(got, 7);
  EXPECT_EQ(q.Count(), 0u);
}

TEST(KVXThreadPool, NamedPoolsComeFromTheResolver) {
  std::vector<std::string> asked;
  auto pool = NewThreadPool("Resolved", 1);
  SetThreadPoolResolver([&](const std::string& name) {
    asked.push_back(name);
    return pool;
  });
  EXPECT_EQ(GetWebserviceThreadPool(), pool);
  TerminateThreadPools();
  SetThreadPoolResolver(nullptr);
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Webservice", "Default", "Webservice", "AsyncFilter"}));
}

}  // namespace
}  // namespace kvx
