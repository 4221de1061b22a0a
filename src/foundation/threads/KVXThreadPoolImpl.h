#pragma once
// The pools behind the named bindings and the pool of the asynchronous log.
// QueueTask from any thread; Terminate from an owner thread. Terminate (or the last release) on
// one of the pool's own workers is an assertion that is logged: that worker is not joined but let
// go, and ends after its task (the workers share their queue with the pool, never the pool).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/KVXBlockingQueueImpl.h"
#include "foundation/threads/KVXThreadPool.h"

namespace kvx {

// Worker debug name: the first 12 characters of the pool name in 13 columns, the index in 2.
std::string ThreadPoolWorkerName(const std::string& APoolName, int AIndex);

// The shared pool: workers take tasks in queueing order; after Terminate it refuses tasks.
class TKVXThreadPool : public TKVXInterfacedObject,
                       public virtual IKVXThreadPool,
                       public virtual IKVXThreadPoolTerminator {
 public:
  TKVXThreadPool(int AThreadCount, std::string ADebugName);
  ~TKVXThreadPool() override;
  void QueueTask(const TKVXPtr<IKVXThreadPoolTask>& ATask) override;
  void Terminate() override;
  const std::string& DebugName() const { return FDebugName; }

 private:
  struct TQueue {
    std::mutex Lock;
    std::condition_variable Queued;
    std::deque<TKVXPtr<IKVXThreadPoolTask>> Tasks;  // an empty entry stops one worker
    bool Open = true;
  };
  static void WorkerLoop(const std::shared_ptr<TQueue>& AQueue);

  const std::string FDebugName;
  std::mutex FLock;  // one Terminate at a time
  const std::shared_ptr<TQueue> FQueue = std::make_shared<TQueue>();
  std::vector<std::thread> FThreads;
};

// The pool over a blocking queue: tasks queued after Terminate stay queued, never run, and are
// released with the pool.
class TKVXCrossThreadPool : public TKVXInterfacedObject,
                            public virtual IKVXThreadPool,
                            public virtual IKVXThreadPoolTerminator {
 public:
  TKVXCrossThreadPool(int AThreadCount, std::string ADebugName);
  ~TKVXCrossThreadPool() override;
  void QueueTask(const TKVXPtr<IKVXThreadPoolTask>& ATask) override;
  void Terminate() override;
  size_t QueuedCount() { return FBlockingQueue->Count(); }

 private:
  using TQueue = TKVXBlockingQueue<TKVXPtr<IKVXThreadPoolTask>>;
  static void WorkerLoop(const std::shared_ptr<TQueue>& AQueue);

  const std::shared_ptr<TQueue> FBlockingQueue = std::make_shared<TQueue>();
  std::mutex FThreadsLock;
  std::vector<std::thread> FThreads;
};

}  // namespace kvx
