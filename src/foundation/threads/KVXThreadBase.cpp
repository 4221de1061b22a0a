/*
 * TIdThread runs Execute on a std::thread that is created lazily. Execute names the OS thread and
 * wraps Body between ExecuteStarting and ExecuteFinished, recording any exception that escapes.
 * Body repeats cycles: while the thread is stopped it reports that and suspends until Start or
 * Terminate. Each cycle runs CycleStarting, then ExecuteStep once or repeatedly, then
 * CycleFinished and ReleaseCycleData. State shared across threads sits under the recursive FLock,
 * and the terminated and finished flags are atomic.
 */
#include "foundation/threads/KVXThreadBase.h"

#include <pthread.h>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {
// Counts thread objects from constructor to destructor, not OS threads.
std::atomic<int32_t> GIdThreadCount{0};
}

void SetCurrentThreadName(const std::string& AName) {
  // pthread names hold 16 bytes including the terminator, so the name is cut to 15 characters.
  pthread_setname_np(pthread_self(), AName.substr(0, 15).c_str());
}

TIdThread::TIdThread(bool ACreateSuspended, bool ALoop, std::string AName)
    : FLoop(ALoop), FName(std::move(AName)) {
  // With itoDataOwner set, ReleaseCycleData drops FData at the end of each cycle.
  FOptions = TIdThreadOption::itoDataOwner;
  if (ACreateSuspended) FOptions |= TIdThreadOption::itoStopped;
  GIdThreadCount.fetch_add(1);
}

TIdThread::~TIdThread() {
  // Joining its own std::thread is an error, so a thread object destroyed on its own thread
  // detaches instead.
  if (FThread.joinable()) {
    Terminate();
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
  { std::lock_guard lock(FLock); }
  GIdThreadCount.fetch_sub(1);
  if (HasFlag(FOptions, TIdThreadOption::itoReqCleanup)) TIdThread::ReleaseCycleData();
}

void TIdThreadDeleter::operator()(TIdThread* AThread) const {
  if (!AThread) return;
  // Terminate, wake and join before delete, so Execute never runs against a destroyed derived
  // part.
  AThread->TerminateAndWaitFor();
  delete AThread;
}

int32_t TIdThread::ThreadCount() { return GIdThreadCount.load(); }

void TIdThread::AfterConstruction() {
  std::lock_guard lock(FLock);
  if (!HasFlag(FOptions, TIdThreadOption::itoStopped)) Launch();
}

void TIdThread::Launch() {
  if (FLaunched) return;
  FLaunched = true;
  FThread = std::thread([this] { Execute(); });
}

void TIdThread::Start() {
  std::lock_guard lock(FLock);
  if (!Stopped()) return;
  // A terminated thread keeps itoStopped and is never launched here; an already launched one is
  // only woken so Body can see Terminated and leave.
  if (Terminated())
    FOptions |= TIdThreadOption::itoStopped;
  else
    FOptions &= ~TIdThreadOption::itoStopped;
  if (!FLaunched) {
    if (!Terminated()) Launch();
  } else {
    // Wakes SuspendSelf, which checks again whether itoStopped is cleared.
    FResume.notify_all();
  }
}

void TIdThread::Stop() {
  std::lock_guard lock(FLock);
  if (Stopped()) return;
  // In smSuspend mode only the flag is set; Body ends the current cycle and then suspends.
  if (FStopMode == TIdThreadStopMode::smTerminate) Terminate();
  FOptions |= TIdThreadOption::itoStopped;
}

bool TIdThread::Stopped() {
  std::lock_guard lock(FLock);
  // Also true before the first launch and while the thread sits in SuspendSelf.
  return Terminated() || HasFlag(FOptions, TIdThreadOption::itoStopped) || !FLaunched || FSuspended;
}

void TIdThread::Terminate() {
  std::lock_guard lock(FLock);
  FOptions |= TIdThreadOption::itoStopped;
  FTerminated = true;
  FResume.notify_all();
}

void TIdThread::TerminateAndWaitFor() {
  Terminate();
  // Start wakes a suspended thread so the join returns. A thread that was never launched stays
  // unlaunched, so FThread is not joinable and nothing is joined.
  Start();
  std::thread::id self = std::this_thread::get_id();
  if (FThread.joinable() && FThread.get_id() != self) FThread.join();
}

TKVXPtr<IKVXInterface> TIdThread::Data() const {
  std::lock_guard lock(FLock);
  return FData;
}
void TIdThread::SetData(TKVXPtr<IKVXInterface> AData) {
  std::lock_guard lock(FLock);
  FData = std::move(AData);
}
std::string TIdThread::Name() const {
  std::lock_guard lock(FLock);
  return FName;
}
void TIdThread::SetName(std::string AName) {
  std::lock_guard lock(FLock);
  FName = std::move(AName);
}
void TIdThread::SetOnException(TIdExceptionThreadEvent AEvent) {
  std::lock_guard lock(FLock);
  FOnException = std::move(AEvent);
}
void TIdThread::SetOnStopped(TIdNotifyThreadEvent AEvent) {
  std::lock_guard lock(FLock);
  FOnStopped = std::move(AEvent);
}

TIdThreadStopMode TIdThread::StopMode() {
  std::lock_guard lock(FLock);
  return FStopMode;
}
void TIdThread::SetStopMode(TIdThreadStopMode AMode) {
  std::lock_guard lock(FLock);
  FStopMode = AMode;
}
TIdThreadOptions TIdThread::Options() {
  std::lock_guard lock(FLock);
  return FOptions;
}
std::string TIdThread::TerminatingException() {
  std::lock_guard lock(FLock);
  return FTerminatingException;
}
std::string TIdThread::TerminatingExceptionClass() {
  std::lock_guard lock(FLock);
  return FTerminatingExceptionClass;
}

void TIdThread::ReleaseCycleData() {
  std::lock_guard lock(FLock);
  FOptions &= ~TIdThreadOption::itoReqCleanup;
  // itoReqCleanup is cleared first, so the destructor does not release the cycle data twice.
  if (HasFlag(FOptions, TIdThreadOption::itoDataOwner)) FData = nullptr;
}

// The handlers run outside the lock (a copy), so they may use the thread object themselves.
void TIdThread::NotifyThreadException(const std::exception& AException) {
  TIdExceptionThreadEvent handler;
  {
    std::lock_guard lock(FLock);
    handler = FOnException;
  }
  if (handler) handler(this, AException);
}

void TIdThread::NotifyThreadStopped() {
  TIdNotifyThreadEvent handler;
  {
    std::lock_guard lock(FLock);
    handler = FOnStopped;
  }
  if (handler) handler(this);
}

void TIdThread::SuspendSelf() {
  std::unique_lock lock(FLock);
  FSuspended = true;
  // condition_variable_any waits on the recursive FLock. The thread resumes when Start clears
  // itoStopped or Terminate is called.
  FResume.wait(lock,
               [this] { return !HasFlag(FOptions, TIdThreadOption::itoStopped) || Terminated(); });
  FSuspended = false;
}

void TIdThread::Synchronize(const std::function<void()>& AProc) { SynchronizeInMainThread(AProc); }

void TIdThread::Body() {
  while (!Terminated()) {
    if (Stopped()) {
      NotifyThreadStopped();
      // Checks again because the OnStopped handler may already have called Start.
      if (Stopped()) {
        if (Terminated()) break;
        SuspendSelf();
        if (Terminated()) break;
      }
    }
    {
      std::lock_guard lock(FLock);
      // Marks a cycle whose data still needs releasing; the destructor checks this mark.
      FOptions |= TIdThreadOption::itoReqCleanup;
    }
    try {
      try {
        CycleStarting();
        auto step = [this] {
          try {
            ExecuteStep();
          } catch (const std::exception& e) {
            // When HandleStepException returns true, the exception counts as handled and the cycle
            // goes on. Otherwise the thread is terminated and the exception is rethrown.
            if (!HandleStepException(e)) {
              Terminate();
              throw;
            }
          }
        };
        // In loop mode steps repeat until Stop or Terminate. Otherwise each cycle runs one step
        // with its own CycleStarting and CycleFinished, and the outer while starts the next cycle.
        if (FLoop) {
          while (!Stopped()) step();
        } else {
          step();
        }
      } catch (...) {
        // CycleFinished runs on the failing path as well as the normal one.
        CycleFinished();
        throw;
      }
      CycleFinished();
    } catch (...) {
      // An escaping exception terminates the thread and releases the cycle data before Execute
      // records it.
      Terminate();
      ReleaseCycleData();
      throw;
    }
    ReleaseCycleData();
  }
}

void TIdThread::Execute() {
  {
    std::lock_guard lock(FLock);
    if (FName.empty()) FName = "IdThread (unknown)";
    SetCurrentThreadName(FName);
  }
  try {
    ExecuteStarting();
    try {
      Body();
    } catch (...) {
      ExecuteFinished();
      throw;
    }
    ExecuteFinished();
  } catch (const std::exception& e) {
    {
      std::lock_guard lock(FLock);
      // Kept for TerminatingException and TerminatingExceptionClass. An exception thrown by the
      // handler is swallowed, so Terminate and FFinished still run.
      FTerminatingExceptionClass = KVXClassName(typeid(e));
      FTerminatingException = e.what();
    }
    try {
      NotifyThreadException(e);
    } catch (...) {
    }
    Terminate();
  } catch (...) {
    {
      std::lock_guard lock(FLock);
      FTerminatingExceptionClass = "unknown";
      FTerminatingException = "unknown exception";
    }
    Terminate();
  }
  // Set on every path, after the thread has been terminated by any failure.
  FFinished = true;
}

}  // namespace kvx
