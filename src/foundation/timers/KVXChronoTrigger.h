#pragma once
// Timed jobs: one scheduler thread per process dispatches due jobs to the main thread, to a thread
// of their own or to a pool of at most 10 workers. Owners hold a job through a TChrono handle;
// dropping the handle cancels it. Every operation may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/threads/KVXThreadPool.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

class TSchedulerThread;

struct TKVXChronoTrigger {
  enum class TOption : uint8_t { MainThread = 1, SpawnThread = 2, Repeating = 4, KeepAlive = 8 };
  using TOptions = uint8_t;
  static constexpr TOptions Opt(TOption AOption) { return TOptions(AOption); }

  struct TChronoInfos {
    uint64_t FID = 0;
    TKVXProc FProc;
    uint32_t FInterval = 0;  // milliseconds
    TOptions FOptions = 0;
    bool Has(TOption AOption) const { return (FOptions & TOptions(AOption)) != 0; }

    // A new process-unique identifier, the first being 1.
    static TChronoInfos Create(TKVXProc AProc, uint32_t AInterval, TOptions AOptions);
  };

  struct TChrono;
};

class TSchedulerThread : public TKVXInterfacedObject {
 public:
  enum class TStatus : uint8_t { Stopped = 0, Started = 1, Waiting = 2, Running = 3 };

  class IJob : public virtual IKVXInterface {
   public:
    virtual TKVXChronoTrigger::TChronoInfos GetChronoInfos() = 0;
    virtual int64_t GetTimeStamp() = 0;  // due time in clock ticks
    virtual TStatus GetStatus() = 0;
    // ABase 0: from now; 1: from the previous due time. Never earlier than now.
    virtual void ComputeTimeStamp(int ABase) = 0;
    virtual bool IsOrphan() = 0;
    virtual uint64_t GetID() = 0;
    virtual void SetStatus(TStatus AStatus) = 0;
    virtual void RunProc() = 0;
    // Order of addition among jobs of one due time: the later added runs first.
    virtual uint64_t GetAddSeq() = 0;
    virtual void SetAddSeq(uint64_t ASeq) = 0;
  };

  // AClock: nullptr for the system clock.
  explicit TSchedulerThread(TKVXPtr<IKVXClock> AClock = nullptr, int APoolThreads = 10);
  ~TSchedulerThread() override;

  TKVXPtr<IJob> NewJob(const TKVXChronoTrigger::TChronoInfos& AInfos);
  void AddJob(const TKVXPtr<IJob>& AJob);
  void RemoveJob(const TKVXPtr<IJob>& AJob);
  void RemoveJobByID(uint64_t AID);

  // Ends the thread and drops every job; the pool runs what it was given first.
  void Shutdown();

  const TKVXPtr<IKVXClock>& Clock() const { return FClock; }
  size_t JobCount();
  // For tests with a manual clock: true once the loop waits with nothing due and no run in
  // flight on a worker or thread of its own.
  bool WaitSettled(std::chrono::milliseconds ATimeout);

 private:
  class TJob;
  void Execute();
  void RunJob(TKVXPtr<IJob> AJob);
  void JobClosure(const TKVXPtr<IJob>& AJob);
  void Pump();  // under FLock
  void InsertJob(const TKVXPtr<IJob>& AJob, bool APutBack);

  const TKVXPtr<IKVXClock> FClock;
  std::recursive_mutex FLock;  // the monitor of FJobs
  std::condition_variable_any FPumpCond;
  std::condition_variable_any FSettledCond;
  std::vector<TKVXPtr<IJob>> FJobs;  // by due time
  bool FPump = false;
  bool FTerminated = false;
  bool FLoopWaiting = false;
  int FRunning = 0;
  uint64_t FAddSeq = 0;
  TKVXPtr<IKVXThreadPool> FThreadPool;
  std::thread FThread;
};

struct TKVXChronoTrigger::TChrono {
  TChronoInfos FChronoInfos;
  TKVXPtr<TSchedulerThread::IJob> FJob;

  // Schedules the job on AScheduler (nullptr: the process's scheduler).
  static TChrono Start(const TChronoInfos& AInfos, TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  void Stop() { FJob = nullptr; }  // cancels the job unless it is KeepAlive
  bool IsActive() const;
  void Clear() { FChronoInfos = TChronoInfos(); }
};

// The process's scheduler thread, made at first use.
TKVXPtr<TSchedulerThread> GetSchedulerThread();
// Replaces it (tests); the previous one is shut down. nullptr makes a fresh one at next use.
void SetSchedulerThread(TKVXPtr<TSchedulerThread> AScheduler);

}  // namespace kvx
