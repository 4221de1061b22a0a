/*
 * Tests the thread pools from KVXThreadPoolImpl: worker names, task order, and Terminate draining
 * queued tasks and refusing new ones. Further tests cover logging of raising tasks, spreading
 * tasks over workers, the cross pool that keeps late tasks, terminating from a pool's own worker,
 * the blocking queue and the named-pool resolver. Terminate through IKVXThreadPoolTerminator runs
 * the queued tasks before it returns, so results can be checked right after it.
 */
#include "foundation/threads/KVXThreadPoolImpl.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>

#include "KVXThreadsTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using testing::TLogCapture;
using testing::WaitFor;

// Reads the system's name for the calling thread, so a task can see which pool worker runs it.
std::string CurrentThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

TEST(KVXThreadPool, WorkerNamesFollowThePoolName) {
  // The pool name is padded or cut to twelve characters and the worker number is right-aligned in
  // three. So "AVeryLongPoolName" becomes "AVeryLongPoo" followed by " 12".
  EXPECT_EQ(ThreadPoolWorkerName("Webservice", 1), "Webservice    1");
  EXPECT_EQ(ThreadPoolWorkerName("Webservice", 8), "Webservice    8");
  EXPECT_EQ(ThreadPoolWorkerName("AVeryLongPoolName", 12), "AVeryLongPoo 12");
}

TEST(KVXThreadPoolTsan, RunsTasksInQueueingOrderOnNamedWorkers) {
  // One worker runs the tasks one after another, so they finish in queueing order.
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
  // Returns only after all ten queued tasks have run.
  terminator->Terminate();
  EXPECT_EQ(ran, 10);
  // A task queued after Terminate never runs; the call is logged instead.
  QueueProc(pool, [&] { ++ran; });
  terminator->Terminate();  // a second Terminate does nothing
  EXPECT_EQ(ran, 10);
  EXPECT_TRUE(capture.Log->Contains("D TKVXThreadPool.QueueTask called after Terminate"));
}

TEST(KVXThreadPoolTsan, RaisingTaskIsLoggedAndItsWorkerGoesOn) {
  TLogCapture capture;
  auto pool = NewThreadPool("AsyncFilter", 1);
  std::atomic<int> after{0};
  // The exception is caught and logged with its message, and the same worker goes on to the next
  // task.
  QueueProc(pool, [] { throw EKVXException("task failed"); });
  QueueProc(pool, [&] { ++after; });
  Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(capture.Log->Contains(": task failed"));
}

TEST(KVXThreadPoolTsan, SpreadsTasksOverWorkers) {
  auto pool = NewThreadPool("Spread", 4);
  std::mutex lock;
  std::set<std::thread::id> ids;
  std::atomic<int> waiting{0};
  for (int i = 0; i < 4; ++i)
    QueueProc(pool, [&] {
      ++waiting;
      // A task passes this wait only when all four have started, which needs four workers running
      // them at once; so four distinct thread ids are recorded.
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
  // Unlike NewThreadPool, the cross pool accepts a task after Terminate and leaves it queued
  // without running it.
  auto task = MakeKVX<TKVXProcTask>([&] { ++ran; });
  pool->QueueTask(task);
  EXPECT_EQ(pool->QueuedCount(), 1u);
  EXPECT_EQ(task->RefCount(), 2);  // held by the queue until the pool goes
  // Dropping the last pool reference releases the queued task, still without running it.
  pool = nullptr;
  EXPECT_EQ(task->RefCount(), 1);
  EXPECT_EQ(ran, 10);
}

// Terminate, or the last release, on one of the pool's own workers cannot join that worker: it is
// an assertion that is logged, the worker is let go, and everything else ends as usual.
TEST(KVXThreadPoolTsan, TerminateOrLastReleaseOnItsOwnWorkerNeverJoinsIt) {
  const std::function<TKVXPtr<IKVXThreadPool>()> pools[] = {
      [] { return NewThreadPool("Own", 2); },
      [] { return TKVXPtr<IKVXThreadPool>(MakeKVX<TKVXCrossThreadPool>(2, "OwnCross")); }};
  for (const auto& make : pools) {
    TLogCapture capture;
    {
      auto pool = make();
      std::promise<void> done;
      // The task terminates its own pool from one of its workers; the assertion is logged and the
      // call returns, so done still gets set.
      QueueProc(pool, [&] {
        Supports<IKVXThreadPoolTerminator>(pool)->Terminate();
        done.set_value();
      });
      done.get_future().wait();
      EXPECT_TRUE(capture.Log->Contains("E [ASSERT] Terminate called on one of the pool's own"));
    }
    {
      auto pool = make();
      std::promise<void> go, done;
      // The task holds its own reference and waits on go until the test has dropped its reference.
      // The release inside the task is then the last one, and the pool is destroyed on that
      // worker.
      QueueProc(pool, [keep = pool, started = go.get_future().share(), &done]() mutable {
        started.wait();
        keep = nullptr;  // the last reference: the pool goes on this worker
        done.set_value();
      });
      pool = nullptr;
      go.set_value();
      done.get_future().wait();
    }
    // Each pool kind logs the assertion twice: once for Terminate and once for the last release.
    size_t asserts = 0;
    for (const auto& line : capture.Log->Lines())
      asserts += line.find("E [ASSERT] Terminate called on one of the pool's own") == 0;
    EXPECT_EQ(asserts, 2u);
  }
}

TEST(KVXThreadPoolTsan, BlockingQueueTakeWaitsForPut) {
  TKVXBlockingQueue<int> q;
  std::atomic<int> got{0};
  // Take blocks while the queue is empty, so got stays 0 until Put supplies 7, which Take then
  // removes.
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
  // The resolver supplies pools by name. GetWebserviceThreadPool asks for "Webservice", and
  // TerminateThreadPools then asks for "Default", "Webservice" and "AsyncFilter" in that order.
  SetThreadPoolResolver([&](const std::string& name) {
    asked.push_back(name);
    return pool;
  });
  EXPECT_EQ(GetWebserviceThreadPool(), pool);
  TerminateThreadPools();
  // Clearing the resolver stops later lookups from returning this pool.
  SetThreadPoolResolver(nullptr);
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Webservice", "Default", "Webservice", "AsyncFilter"}));
}

}  // namespace
}  // namespace kvx
