#pragma once
// The pools behind the named bindings and the pool of the asynchronous log.
// QueueTask from any thread; Terminate from one owner thread, not from a worker.

#include <condition_variable>
#include <deque>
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
  void WorkerLoop();

  const std::string FDebugName;
  std::mutex FLock;  // one Terminate at a time
  std::mutex FQueueLock;
  std::condition_variable FQueued;
  std::deque<TKVXPtr<IKVXThreadPoolTask>> FQueue;  // an empty entry stops one worker
  bool FOpen = true;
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
  size_t QueuedCount() { return FBlockingQueue.Count(); }

 private:
  void WorkerLoop();

  TKVXBlockingQueue<TKVXPtr<IKVXThreadPoolTask>> FBlockingQueue;
  std::mutex FThreadsLock;
  std::vector<std::thread> FThreads;
};

}  // namespace kvx
