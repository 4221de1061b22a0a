/*
 * Runs timed jobs. TSchedulerThread keeps its jobs in a list ordered by due tick, and its thread
 * waits until the front job is due. It then takes that job out and hands it to the main thread, a
 * detached thread or its "Scheduler" pool. After its proc returns, a repeating job computes its
 * next due tick and adds itself back. A job's reference count decides its end: a job that is not
 * KeepAlive and is held only by the list takes itself off it.
 */
#include "foundation/timers/KVXChronoTrigger.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadBase.h"
#include "foundation/threads/KVXThreadPoolImpl.h"

namespace kvx {
namespace {

// Job IDs start at 1 and are not reused within a process; jobs are found and removed by them.
std::atomic<uint64_t> GJobCounter{0};

const char* StatusName(TSchedulerThread::TStatus AStatus) {
  switch (AStatus) {
    case TSchedulerThread::TStatus::Stopped:
      return "Stopped";
    case TSchedulerThread::TStatus::Started:
      return "Started";
    case TSchedulerThread::TStatus::Waiting:
      return "Waiting";
    case TSchedulerThread::TStatus::Running:
      return "Running";
  }
  return "";
}

// "hh:nn:ss.zzz" with its leading run of zeros, colons and dots faint.
std::string FormatInterval(uint32_t AMs) {
  // Example: 61005 ms gives "00:01:01.005", whose first 4 characters "00:0" are marked faint; 0 ms
  // is faint throughout. Hours are not wrapped, so they can take more than two digits.
  const std::string text = fmt::format("{:02}:{:02}:{:02}.{:03}", AMs / 3600000, AMs / 60000 % 60,
                                       AMs / 1000 % 60, AMs % 1000);
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == '0' || text[lead] == ':' || text[lead] == '.'))
    ++lead;
  if (lead == 0) return text;
  return "\x1b[2m" + text.substr(0, lead) + "\x1b[0m" + text.substr(lead);
}

std::string FormatOptions(TKVXChronoTrigger::TOptions AOptions) {
  static const char* const names[] = {"MainThread", "SpawnThread", "Repeating", "KeepAlive"};
  std::string r;
  // Bit i is named by names[i]; higher bits are not shown. Example: 5 gives "MainThread,
  // Repeating".
  for (int i = 0; i < 4; ++i)
    if (AOptions & (1 << i)) {
      if (!r.empty()) r += ", ";
      r += names[i];
    }
  return r;
}

std::string FormatStatus(TSchedulerThread::TStatus AStatus) {
  if (AStatus == TSchedulerThread::TStatus::Stopped)
    return std::string("\x1b[38;5;9m") + StatusName(AStatus) + "\x1b[0m";
  if (AStatus == TSchedulerThread::TStatus::Started)
    return std::string("\x1b[38;5;10m") + StatusName(AStatus) + "\x1b[0m";
  return StatusName(AStatus);
}

void LogJob(const void* ASender, const TKVXChronoTrigger::TChronoInfos& AInfos,
            TSchedulerThread::TStatus AStatus) {
  UtilsLogDebug(static_cast<const TSchedulerThread*>(ASender),
                "%-10s%s\r\nInterval: %s\r\nOptions:  [%s]\r\nStatus:   %s", "\u23F1",
                std::to_string(AInfos.FID), FormatInterval(AInfos.FInterval),
                FormatOptions(AInfos.FOptions), FormatStatus(AStatus));
}

}  // namespace

TKVXChronoTrigger::TChronoInfos TKVXChronoTrigger::TChronoInfos::Create(TKVXProc AProc,
                                                                        uint32_t AInterval,
                                                                        TOptions AOptions) {
  TChronoInfos r;
  r.FID = GJobCounter.fetch_add(1) + 1;
  r.FProc = std::move(AProc);
  r.FInterval = AInterval;
  r.FOptions = AOptions;
  return r;
}

class TSchedulerThread::TJob : public TKVXInterfacedObject, public IJob {
 public:
  TJob(TKVXPtr<TSchedulerThread> AScheduler, const TKVXChronoTrigger::TChronoInfos& AInfos)
      : FScheduler(std::move(AScheduler)), FChronoInfos(AInfos) {}

  TKVXChronoTrigger::TChronoInfos GetChronoInfos() override { return FChronoInfos; }
  int64_t GetTimeStamp() override { return FTimeStamp.load(); }
  TStatus GetStatus() override { return FStatus.load(); }
  void SetStatus(TStatus AStatus) override { FStatus = AStatus; }
  uint64_t GetID() override { return FChronoInfos.FID; }
  uint64_t GetAddSeq() override { return FAddSeq; }
  void SetAddSeq(uint64_t ASeq) override { FAddSeq = ASeq; }
  void RunProc() override {
    if (FChronoInfos.FProc) FChronoInfos.FProc();
  }
  void ComputeTimeStamp(int ABase) override {
    auto& clock = FScheduler->Clock();
    const int64_t now = clock->Ticks();
    // ABase 0 counts from now, as for a first start. Any other value counts from the previous due
    // tick, so a repeating job keeps its cadence however long its proc took.
    const int64_t start = ABase == 0 ? now : FTimeStamp.load();
    int64_t due = start + int64_t(FChronoInfos.FInterval) * clock->Frequency() / 1000;
    // A due tick already past becomes now, so a late job runs once instead of catching up.
    // Example: Frequency 1000000, interval 250, previous due 5000000 and now 5400000 give 5250000,
    // which is raised to 5400000.
    FTimeStamp = due < now ? now : due;
  }
  bool IsOrphan() override {
    // During a run the job is off the list and the run holds one reference. A count of 1 therefore
    // means no chrono holds the job any more.
    return !FChronoInfos.Has(TKVXChronoTrigger::TOption::KeepAlive) && RefCount() == 1;
  }
  const TKVXChronoTrigger::TChronoInfos& Infos() const { return FChronoInfos; }

  // The one reference left of a job that is not KeepAlive is the scheduler's: let it go.
  int32_t _Release() noexcept override {
    // These are copied before the decrement, because once it is done another release may delete
    // this object.
    TKVXPtr<TSchedulerThread> scheduler = FScheduler;
    const uint64_t id = FChronoInfos.FID;
    const bool keepAlive = FChronoInfos.Has(TKVXChronoTrigger::TOption::KeepAlive);
    if (FRefCount.load() == 1) {
      try {
        LogJob(scheduler.get(), FChronoInfos, FStatus.load());
      } catch (...) {
      }
    }
    const int32_t now = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (now == 0) {
      delete this;
      return 0;
    }
    // Example: a waiting job held by its chrono and by the list has 2 references. The chrono's
    // release leaves 1, so RemoveJobByID unlists the job and marks it Stopped, and releasing that
    // last reference logs the job and deletes it. If the remaining reference is not the list's,
    // the lookup finds nothing.
    if (now == 1 && !keepAlive) scheduler->RemoveJobByID(id);
    return now;
  }

 private:
  const TKVXPtr<TSchedulerThread> FScheduler;
  const TKVXChronoTrigger::TChronoInfos FChronoInfos;
  std::atomic<int64_t> FTimeStamp{0};
  std::atomic<TStatus> FStatus{TStatus::Started};
  std::atomic<uint64_t> FAddSeq{0};
};

TSchedulerThread::TSchedulerThread(TKVXPtr<IKVXClock> AClock, int APoolThreads)
    : FClock(AClock ? std::move(AClock) : GlobalSystemClock()),
      FThreadPool(MakeKVX<TKVXThreadPool>(APoolThreads, "Scheduler")) {
  // With a manual clock, the loop waits for a pump such as this one instead of a timeout.
  FClock->SetWakeHandler(this, [this] {
    std::lock_guard lock(FLock);
    Pump();
  });
  FThread = std::thread([this] {
    SetCurrentThreadName("Scheduler");
    Execute();
  });
}

TSchedulerThread::~TSchedulerThread() { Shutdown(); }

void TSchedulerThread::Shutdown() {
  {
    std::lock_guard lock(FLock);
    // A call made after the loop thread was joined or let go returns here.
    if (FTerminated && !FThread.joinable()) return;
    FTerminated = true;
    Pump();
  }
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
  FClock->SetWakeHandler(this, nullptr);
  std::vector<TKVXPtr<IJob>> jobs;
  {
    std::lock_guard lock(FLock);
    // Marking the jobs Stopped makes their chronos report inactive. The jobs are released outside
    // FLock, since a release can call RemoveJobByID, which takes FLock.
    jobs.swap(FJobs);
  }
  for (auto& j : jobs) j->SetStatus(TStatus::Stopped);
  jobs.clear();
  // A job that repeats on the pool during this finds the scheduler terminated, and InsertJob marks
  // it Stopped.
  if (auto t = Supports<IKVXThreadPoolTerminator>(FThreadPool)) t->Terminate();
}

void TSchedulerThread::Pump() {
  // Callers hold FLock. The flag keeps a wake sent while the loop is busy from being lost.
  FPump = true;
  FPumpCond.notify_all();
}

TKVXPtr<TSchedulerThread::IJob> TSchedulerThread::NewJob(
    const TKVXChronoTrigger::TChronoInfos& AInfos) {
  return MakeKVX<TJob>(TKVXPtr<TSchedulerThread>(this), AInfos);
}

void TSchedulerThread::AddJob(const TKVXPtr<IJob>& AJob) { InsertJob(AJob, false); }

void TSchedulerThread::InsertJob(const TKVXPtr<IJob>& AJob, bool APutBack) {
  std::lock_guard lock(FLock);
  if (FTerminated) {
    AJob->SetStatus(TStatus::Stopped);
    return;
  }
  // A job put back by the loop keeps its place among jobs of the same due time.
  if (!APutBack) AJob->SetAddSeq(++FAddSeq);
  const int64_t due = AJob->GetTimeStamp();
  const uint64_t seq = AJob->GetAddSeq();
  // Among equal due ticks, the higher add sequence goes first. Example: A (seq 1), then B (seq 2),
  // both due at 100, give B, A. A put-back job keeps its seq, so it returns to its old place.
  auto it =
      std::lower_bound(FJobs.begin(), FJobs.end(), 0, [due, seq](const TKVXPtr<IJob>& j, int) {
        const int64_t t = j->GetTimeStamp();
        return t < due || (t == due && j->GetAddSeq() > seq);
      });
  const bool first = it == FJobs.begin();
  FJobs.insert(it, AJob);
  AJob->SetStatus(TStatus::Waiting);
  // A new front job may be due before the one the loop is waiting on, so the loop is woken to
  // measure again.
  if (first) Pump();
}

void TSchedulerThread::RemoveJob(const TKVXPtr<IJob>& AJob) {
  if (AJob) RemoveJobByID(AJob->GetID());
}

void TSchedulerThread::RemoveJobByID(uint64_t AID) {
  TKVXPtr<IJob> removed;  // released after the lock
  {
    std::lock_guard lock(FLock);
    auto it = std::find_if(FJobs.begin(), FJobs.end(),
                           [AID](const TKVXPtr<IJob>& j) { return j->GetID() == AID; });
    if (it == FJobs.end()) return;
    // Releasing the job can reach _Release, which may call this function and take FLock again.
    removed = std::move(*it);
    FJobs.erase(it);
    removed->SetStatus(TStatus::Stopped);
  }
}

size_t TSchedulerThread::JobCount() {
  std::lock_guard lock(FLock);
  return FJobs.size();
}

bool TSchedulerThread::WaitSettled(std::chrono::milliseconds ATimeout) {
  std::unique_lock lock(FLock);
  // True once the loop waits with no pump pending and no pool or spawned job running, or after
  // termination. False on timeout. Main-thread jobs are not counted.
  return FSettledCond.wait_for(
      lock, ATimeout, [this] { return (FLoopWaiting && !FPump && FRunning == 0) || FTerminated; });
}

void TSchedulerThread::Execute() {
  for (;;) {
    TKVXPtr<IJob> job;
    {
      std::unique_lock lock(FLock);
      auto signalled = [this] { return FPump || FTerminated; };
      FLoopWaiting = true;
      FSettledCond.notify_all();
      FPumpCond.wait(lock, signalled);
      FLoopWaiting = false;
      if (FTerminated) break;
      FPump = false;
      if (FJobs.empty()) continue;
      job = std::move(FJobs.front());
      // The job stays off the list while the loop waits for it, and is put back if the wait ends
      // early.
      FJobs.erase(FJobs.begin());
      const int64_t left = job->GetTimeStamp() - FClock->Ticks();
      if (left > 0) {
        FLoopWaiting = true;
        FSettledCond.notify_all();
        bool early;
        if (FClock->IsManual()) {
          FPumpCond.wait(lock, signalled);
          early = true;
        } else {
          // Ticks are turned into nanoseconds; with Frequency 1000, each tick is 1000000 ns.
          const auto ns = std::chrono::nanoseconds(left * (1000000000 / FClock->Frequency()));
          early = FPumpCond.wait_for(lock, ns, signalled);
        }
        FLoopWaiting = false;
        if (early) {
          // An earlier job, a dispatch, a clock step or the end: look again from the start.
          InsertJob(job, true);
          // The job reference is dropped after FLock is released, for the same reason as in
          // RemoveJobByID.
          lock.unlock();
          job = nullptr;
          continue;
        }
      }
      Pump();  // go on to the next job without waiting
      // Only dispatches off the main thread are counted; RunJob's closure takes the count back.
      if (!job->GetChronoInfos().Has(TKVXChronoTrigger::TOption::MainThread)) ++FRunning;
    }
    RunJob(std::move(job));
  }
  std::lock_guard lock(FLock);
  FSettledCond.notify_all();
}

void TSchedulerThread::RunJob(TKVXPtr<IJob> AJob) {
  AJob->SetStatus(TStatus::Running);
  const TKVXChronoTrigger::TOptions options = AJob->GetChronoInfos().FOptions;
  auto has = [options](TKVXChronoTrigger::TOption o) { return (options & uint8_t(o)) != 0; };
  // The closure holds the scheduler, so it stays alive until each dispatched job ends.
  TKVXPtr<TSchedulerThread> self(this);
  const bool counted = !has(TKVXChronoTrigger::TOption::MainThread);
  auto closure = [self, counted, j = std::move(AJob)]() mutable {
    TKVXPtr<IJob> mine = std::move(j);
    self->JobClosure(mine);
    // Dropped before FLock is taken, since the last release can reach RemoveJobByID.
    mine = nullptr;
    if (counted) {
      std::lock_guard lock(self->FLock);
      --self->FRunning;
      self->FSettledCond.notify_all();
    }
  };
  // MainThread wins when both thread options are set.
  if (has(TKVXChronoTrigger::TOption::MainThread))
    QueueInMainThread(std::move(closure));
  else if (has(TKVXChronoTrigger::TOption::SpawnThread))
    std::thread(std::move(closure)).detach();
  else
    QueueProc(FThreadPool, std::move(closure));
}

void TSchedulerThread::JobClosure(const TKVXPtr<IJob>& AJob) {
  // The run holds one reference: orphaned when nothing else holds the job.
  auto orphan = [&AJob] { return AJob->IsOrphan(); };
  const bool repeating = AJob->GetChronoInfos().Has(TKVXChronoTrigger::TOption::Repeating);
  // If the chrono was released after the loop took the job out, this run holds the only reference,
  // and the proc is skipped.
  if (orphan()) {
    AJob->SetStatus(TStatus::Stopped);
    return;
  }
  try {
    AJob->RunProc();
  } catch (const std::exception& e) {
    // Logged; a repeating job goes on with its cadence.
    GlobalUtilsLog()->LogError(this, e, "");
  } catch (...) {
    GlobalUtilsLog()->LogError(this, "Unknown exception in a scheduled job");
  }
  // AddJob gives the job a new add sequence.
  if (!orphan() && repeating) {
    AJob->ComputeTimeStamp(1);
    AddJob(AJob);
  } else {
    AJob->SetStatus(TStatus::Stopped);
  }
}

TKVXChronoTrigger::TChrono TKVXChronoTrigger::TChrono::Start(const TChronoInfos& AInfos,
                                                             TKVXPtr<TSchedulerThread> AScheduler) {
  if (!AScheduler) AScheduler = GetSchedulerThread();
  TChrono r;
  r.FChronoInfos = AInfos;
  r.FJob = AScheduler->NewJob(AInfos);
  // The first due tick is one interval from now.
  r.FJob->ComputeTimeStamp(0);
  LogJob(AScheduler.get(), AInfos, r.FJob->GetStatus());
  AScheduler->AddJob(r.FJob);
  return r;
}

bool TKVXChronoTrigger::TChrono::IsActive() const {
  return FJob && FJob->GetStatus() != TSchedulerThread::TStatus::Stopped;
}

namespace {
struct TSchedulerHolder {
  std::mutex Lock;
  TKVXPtr<TSchedulerThread> Scheduler;
};
TSchedulerHolder& SchedulerHolder() {
  static TSchedulerHolder h;
  return h;
}
}  // namespace

TKVXPtr<TSchedulerThread> GetSchedulerThread() {
  auto& h = SchedulerHolder();
  std::lock_guard lock(h.Lock);
  // Made on first use with the constructor's default arguments.
  if (!h.Scheduler) h.Scheduler = MakeKVX<TSchedulerThread>();
  return h.Scheduler;
}

void SetSchedulerThread(TKVXPtr<TSchedulerThread> AScheduler) {
  auto& h = SchedulerHolder();
  {
    std::lock_guard lock(h.Lock);
    h.Scheduler.Swap(AScheduler);
  }
  // The replaced scheduler is shut down outside the holder lock. Passing null empties the holder,
  // so the next GetSchedulerThread makes a new scheduler.
  if (AScheduler) AScheduler->Shutdown();
}

}  // namespace kvx
