#pragma once
// Base of the system's own threads: a start/stop/suspend protocol and captured exceptions.
// Start, Stop, Terminate and the properties may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>

#include "foundation/object/KVXEnumFlags.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXIdException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EIdThreadException, EIdException);
KVX_DECLARE_EXCEPTION(EIdThreadTerminateAndWaitFor, EIdThreadException);

enum class TIdThreadStopMode { smTerminate, smSuspend };

enum class TIdThreadOption : uint8_t {
  itoStopped = 1,
  itoReqCleanup = 2,
  itoDataOwner = 4,
  itoTag = 8,
};
KVX_ENUM_FLAGS(TIdThreadOption);
using TIdThreadOptions = TIdThreadOption;

class TIdThread;
using TIdExceptionThreadEvent =
    std::function<void(TIdThread* AThread, const std::exception& AException)>;
using TIdNotifyThreadEvent = std::function<void(TIdThread* AThread)>;

// The OS thread is created by the first Start (or by AfterConstruction when not created
// suspended), so a derived class is complete before its Execute runs. Destroy thread objects
// through TIdThreadPtr (or call TerminateAndWaitFor first): a running thread must not outlive
// its derived part.
class TIdThread {
 public:
  TIdThread(bool ACreateSuspended, bool ALoop, std::string AName);
  virtual ~TIdThread();

  TIdThread(const TIdThread&) = delete;
  TIdThread& operator=(const TIdThread&) = delete;

  // Starts the thread unless it was created suspended; called by NewIdThread.
  void AfterConstruction();

  virtual void Start();
  virtual void Stop();
  virtual void Terminate();
  virtual void TerminateAndWaitFor();

  bool Stopped();
  bool Terminated() const { return FTerminated.load(); }
  bool Finished() const { return FFinished.load(); }

  TKVXPtr<IKVXInterface> Data() const;
  void SetData(TKVXPtr<IKVXInterface> AData);
  bool Loop() const { return FLoop; }
  void SetLoop(bool ALoop) { FLoop = ALoop; }
  std::string Name() const;
  void SetName(std::string AName);
  int32_t ReturnValue() const { return FReturnValue; }
  TIdThreadStopMode StopMode();
  void SetStopMode(TIdThreadStopMode AMode);
  TIdThreadOptions Options();
  std::string TerminatingException();
  std::string TerminatingExceptionClass();
  void SetOnException(TIdExceptionThreadEvent AEvent);
  void SetOnStopped(TIdNotifyThreadEvent AEvent);

  // Runs AProc on the main thread and waits for it (directly when called there).
  static void Synchronize(const std::function<void()>& AProc);

  // Live thread objects of the process.
  static int32_t ThreadCount();

 protected:
  virtual void CycleFinished() {}
  virtual void ExecuteFinished() {}
  virtual void ExecuteStarting() {}
  virtual void CycleStarting() {}
  virtual void ReleaseCycleData();
  virtual void NotifyThreadException(const std::exception& AException);
  virtual void NotifyThreadStopped();
  virtual bool HandleStepException(const std::exception&) { return false; }
  virtual void ExecuteStep() = 0;

  void SetReturnValue(int32_t AValue) { FReturnValue = AValue; }

  std::atomic<bool> FLoop;

 private:
  void Execute();
  void Body();
  void Launch();  // under FLock
  void SuspendSelf();

  mutable std::recursive_mutex FLock;  // guards everything below that is not atomic
  TKVXPtr<IKVXInterface> FData;
  std::string FName;
  std::condition_variable_any FResume;
  std::thread FThread;
  bool FLaunched = false;
  bool FSuspended = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  TIdThreadStopMode FStopMode = TIdThreadStopMode::smTerminate;
  TIdThreadOptions FOptions{};
  std::string FTerminatingException;
  std::string FTerminatingExceptionClass;
  TIdExceptionThreadEvent FOnException;
  TIdNotifyThreadEvent FOnStopped;
  std::atomic<int32_t> FReturnValue{0};
};

struct TIdThreadDeleter {
  void operator()(TIdThread* AThread) const;
};
template <class T>
using TIdThreadPtr = std::unique_ptr<T, TIdThreadDeleter>;

// Creates a thread object and starts it unless created suspended.
template <class T, class... Args>
TIdThreadPtr<T> NewIdThread(Args&&... args) {
  TIdThreadPtr<T> t(new T(std::forward<Args>(args)...));
  t->AfterConstruction();
  return t;
}

// Names the calling OS thread for debuggers (at most 15 bytes are kept).
void SetCurrentThreadName(const std::string& AName);

}  // namespace kvx
