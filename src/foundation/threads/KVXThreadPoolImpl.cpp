/*
 * Runs queued tasks on fixed sets of worker threads and keeps the process's named pools.
 * TKVXThreadPool shares one queue object with its workers: a null entry stops one worker, and
 * Terminate closes the queue, appends one null per worker and joins them. TKVXCrossThreadPool does
 * the same over a blocking queue, which it never closes. A named pool comes from the resolver when
 * one is set, and otherwise is made and cached per name on first use.
 */
#include "foundation/threads/KVXThreadPoolImpl.h"

#include <cstdio>
#include <map>

#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"

namespace kvx {
namespace {

// Runs one task; a task that raises is logged and its worker goes on.
void RunTask(const void* AWorker, const TKVXPtr<IKVXThreadPoolTask>& ATask) {
  try {
    ATask->Execute();
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(AWorker, e, "");
  } catch (...) {
    GlobalUtilsLog()->LogError(AWorker, "Unknown exception in a pool task");
  }
}

// An empty object; its address is passed to the log as the sender when a task on this worker
// raises.
class TKVXThreadPoolThread {};

// Joins every worker but the calling one, which cannot be joined: it is let go, and ends once
// its task returns.
void JoinWorkers(std::vector<std::thread>& AThreads) {
  for (auto& t : AThreads) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      KVX_ASSERT_LOGGED(false, "Terminate called on one of the pool's own workers");
      t.detach();
    } else {
      t.join();
    }
  }
}

// A destructor must not raise: a Terminate that fails is logged.
void TerminateInDestructor(IKVXThreadPoolTerminator* APool) noexcept {
  RunWithoutRaising(APool, "Terminate of a pool being destroyed", [APool] { APool->Terminate(); });
}

}  // namespace

// Example: "AsyncFilter" and 3 give "AsyncFilter" padded to 13 columns, then " 3". A 14-character
// name keeps its first 12 characters and one pad space.
std::string ThreadPoolWorkerName(const std::string& APoolName, int AIndex) {
  return fmt::sprintf("%-13.12s%2d", APoolName, AIndex);
}

TKVXThreadPool::TKVXThreadPool(int AThreadCount, std::string ADebugName)
    : FDebugName(std::move(ADebugName)) {
  KVX_ASSERT(AThreadCount > 0, "c");
  FThreads.reserve(size_t(AThreadCount));
  for (int i = 1; i <= AThreadCount; ++i) {
    std::string name = ThreadPoolWorkerName(FDebugName, i);
    // Each worker copies the queue pointer, not the pool, so a worker let go by JoinWorkers still
    // has a valid queue after the pool is destroyed.
    FThreads.emplace_back([queue = FQueue, name] {
      SetCurrentThreadName(name);
      WorkerLoop(queue);
    });
  }
}

TKVXThreadPool::~TKVXThreadPool() { TerminateInDestructor(this); }

void TKVXThreadPool::QueueTask(const TKVXPtr<IKVXThreadPoolTask>& ATask) {
  // A worker would take a null task as a stop entry.
  KVX_ASSERT_NOCODE(ATask);
  // Terminate closes the queue first, so a task queued meanwhile is refused at once rather
  // than waiting for the workers to end.
  {
    std::lock_guard q(FQueue->Lock);
    if (FQueue->Open) {
      FQueue->Tasks.push_back(ATask);
      FQueue->Queued.notify_one();
      return;
    }
  }
  UtilsLogDebug(this, "%s.QueueTask called after Terminate", "TKVXThreadPool");
}

void TKVXThreadPool::WorkerLoop(const std::shared_ptr<TQueue>& AQueue) {
  TKVXThreadPoolThread worker;
  for (;;) {
    TKVXPtr<IKVXThreadPoolTask> task;
    {
      std::unique_lock q(AQueue->Lock);
      AQueue->Queued.wait(q, [&] { return !AQueue->Tasks.empty(); });
      // The task is taken under the lock but run after it is released, so other workers can take
      // tasks meanwhile.
      task = std::move(AQueue->Tasks.front());
      AQueue->Tasks.pop_front();
    }
    if (!task) return;
    RunTask(&worker, task);
  }
}

void TKVXThreadPool::Terminate() {
  std::lock_guard lock(FLock);
  std::vector<std::thread> threads;
  {
    std::lock_guard q(FQueue->Lock);
    if (!FQueue->Open) return;
    FQueue->Open = false;
    // The stop entries go behind the waiting tasks, so those still run. Example: 3 workers and 5
    // waiting tasks give 5 tasks, then 3 nulls, and each worker runs tasks until it takes a null.
    for (size_t i = 0; i < FThreads.size(); ++i) FQueue->Tasks.push_back(nullptr);
    threads.swap(FThreads);
  }
  FQueue->Queued.notify_all();
  JoinWorkers(threads);
}

TKVXCrossThreadPool::TKVXCrossThreadPool(int AThreadCount, std::string ADebugName) {
  KVX_ASSERT(AThreadCount > 0, "c");
  for (int i = 1; i <= AThreadCount; ++i) {
    std::string name = ThreadPoolWorkerName(ADebugName, i);
    FThreads.emplace_back([queue = FBlockingQueue, name] {
      SetCurrentThreadName(name);
      WorkerLoop(queue);
    });
  }
}

TKVXCrossThreadPool::~TKVXCrossThreadPool() { TerminateInDestructor(this); }

void TKVXCrossThreadPool::QueueTask(const TKVXPtr<IKVXThreadPoolTask>& ATask) {
  KVX_ASSERT_NOCODE(ATask);
  FBlockingQueue->Put(ATask);
}

void TKVXCrossThreadPool::WorkerLoop(const std::shared_ptr<TQueue>& AQueue) {
  TKVXThreadPoolThread worker;
  for (;;) {
    TKVXPtr<IKVXThreadPoolTask> task = AQueue->Take();
    if (!task) return;
    RunTask(&worker, task);
  }
}

void TKVXCrossThreadPool::Terminate() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(FThreadsLock);
    // With the threads swapped out, a second call finds none, so it puts no stop entries and joins
    // nothing.
    threads.swap(FThreads);
  }
  for (size_t i = 0; i < threads.size(); ++i) FBlockingQueue->Put(nullptr);
  JoinWorkers(threads);
}

void QueueProc(const TKVXPtr<IKVXThreadPool>& APool, std::function<void()> AProc) {
  APool->QueueTask(MakeKVX<TKVXProcTask>(std::move(AProc)));
}

TKVXPtr<IKVXThreadPool> NewThreadPool(const std::string& ADebugName, int AThreadCount) {
  return MakeKVX<TKVXThreadPool>(AThreadCount, ADebugName);
}

namespace {

struct TNamedPools {
  std::mutex Lock;
  TKVXThreadPoolResolver Resolver;
  std::map<std::string, TKVXPtr<IKVXThreadPool>> Pools;  // made by the default resolver
};
TNamedPools& NamedPools() {
  static TNamedPools pools;
  return pools;
}

TKVXPtr<IKVXThreadPool> ResolvePool(const std::string& AName, bool ACreate) {
  auto& np = NamedPools();
  TKVXThreadPoolResolver resolver;
  {
    std::lock_guard lock(np.Lock);
    // The resolver is copied under the lock and called after the lock is released, so a resolver
    // can itself call into these functions without blocking on np.Lock.
    resolver = np.Resolver;
    if (!resolver) {
      auto it = np.Pools.find(AName);
      if (it != np.Pools.end()) return it->second;
      if (!ACreate) return {};
      // hardware_concurrency may return 0, which counts as 1. Such a machine gets 2 workers per
      // pool, and 8 processors give 16.
      int n = int(std::thread::hardware_concurrency());
      auto pool = NewThreadPool(AName, 2 * (n > 0 ? n : 1));
      np.Pools.emplace(AName, pool);
      return pool;
    }
  }
  return resolver(AName);
}

TKVXPtr<IKVXThreadPool> GetNamedPool(const char* AName) {
  auto pool = ResolvePool(AName, true);
  KVX_ASSERT(pool, "tp");
  return pool;
}

}  // namespace

void SetThreadPoolResolver(TKVXThreadPoolResolver AResolver) {
  auto& np = NamedPools();
  std::lock_guard lock(np.Lock);
  // Pools already cached stay in the map while a resolver is set. They are found again if an empty
  // resolver is set later.
  np.Resolver = std::move(AResolver);
}

TKVXPtr<IKVXThreadPool> GetDefaultThreadPool() { return GetNamedPool("Default"); }
TKVXPtr<IKVXThreadPool> GetWebserviceThreadPool() { return GetNamedPool("Webservice"); }
TKVXPtr<IKVXThreadPool> GetAsyncFilterThreadPool() { return GetNamedPool("AsyncFilter"); }

void TerminateThreadPools() {
  for (const char* name : {"Default", "Webservice", "AsyncFilter"}) {
    // The pools stay cached after Terminate. A TKVXThreadPool refuses any task queued to it
    // afterwards.
    if (auto t = Supports<IKVXThreadPoolTerminator>(ResolvePool(name, false))) t->Terminate();
  }
  std::fflush(stdout);
}

}  // namespace kvx
