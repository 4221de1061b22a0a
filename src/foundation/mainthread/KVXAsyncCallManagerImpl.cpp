/*
 * Queues calls and runs them in sending order on a main loop, or on the main thread when no loop
 * is given. SendAsyncCall appends under FPendingLock while it holds FStoppedLock, then posts a
 * pass of ProcessPendingCalls; each pass runs a bounded number of calls and posts another pass if
 * calls remain. Stop sets the stopped flag, so later sends are dropped, and runs the remaining
 * calls at once. Two process-wide managers are made on first use under one mutex;
 * FinalizeAsyncCallManagers detaches both before stopping them.
 */
#include "foundation/mainthread/KVXAsyncCallManagerImpl.h"

#include <algorithm>

#include "foundation/object/KVXClosure.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXAsyncCallInMainThreadManager::TKVXAsyncCallInMainThreadManager(TKVXPtr<IKVXMainLoop> ALoop)
    : FLoop(std::move(ALoop)) {}

void TKVXAsyncCallInMainThreadManager::SendAsyncCall(const TKVXPtr<IKVXAsyncCallReceiver>& ACall,
                                                     TVariantArray AParams) {
  // The item is built before any lock is taken.
  auto item = MakeKVX<TKVXAsyncCallItem>(ACall, std::move(AParams));
  std::lock_guard lock(FStoppedLock);
  if (FStopped) return;  // a stopped manager drops calls without a trace
  {
    std::lock_guard pending(FPendingLock);
    FPendingCalls.push_back(std::move(item));
  }
  // Each send posts one pass; a pass that finds the queue empty does nothing.
  AsyncProcessCalls();
}

void TKVXAsyncCallInMainThreadManager::AsyncProcessCalls() {
  // The captured pointer keeps the manager alive until the posted pass runs.
  TKVXPtr<TKVXAsyncCallInMainThreadManager> self(this);
  TKVXProc pass = BindProc([self] { self->ProcessPendingCalls(); }, {});
  if (FLoop)
    FLoop->Queue(std::move(pass));
  else
    QueueInMainThread(std::move(pass));
}

TKVXPtr<IKVXASyncCallItem> TKVXAsyncCallInMainThreadManager::PopPendingCall() {
  std::lock_guard lock(FPendingLock);
  if (FPendingCalls.empty()) return {};
  auto item = std::move(FPendingCalls.front());
  FPendingCalls.pop_front();
  return item;
}

bool TKVXAsyncCallInMainThreadManager::HasPendingCalls() {
  std::lock_guard lock(FPendingLock);
  return !FPendingCalls.empty();
}

size_t TKVXAsyncCallInMainThreadManager::PendingCount() {
  std::lock_guard lock(FPendingLock);
  return FPendingCalls.size();
}

void TKVXAsyncCallInMainThreadManager::ProcessPendingCalls() {
  // A pass reached while a call is running does nothing; the outer pass requeues any calls that
  // remain.
  if (FProcessing) return;  // reached from inside a running call
  auto requeue = [this] {
    if (!HasPendingCalls()) return;
    std::lock_guard lock(FStoppedLock);
    KVX_ASSERT(!FStopped, "st");
    AsyncProcessCalls();
  };
  try {
    // At least one call runs, and at most MaxCallsPerPass in all; the rest are left to a newly
    // posted pass.
    int ran = 0;
    do {
      ProcessOnePendingCall();
      ++ran;
    } while (ran < MaxCallsPerPass && HasPendingCalls());
  } catch (...) {
    requeue();
    throw;
  }
  requeue();
}

// The previous flag is restored so that nested runs unwind correctly. A std::exception is logged
// and swallowed; anything else propagates.
void TKVXAsyncCallInMainThreadManager::ProcessOnePendingCall() {
  auto item = PopPendingCall();
  if (!item) return;
  const bool wasProcessing = FProcessing;
  FProcessing = true;
  try {
    item->AsynCallReceiver()->ReceiveAsyncCall(item->Params());
  } catch (const std::exception& e) {
    FProcessing = wasProcessing;
    GlobalUtilsLog()->LogError(this, e, "/Async");
    return;
  } catch (...) {
    FProcessing = wasProcessing;
    throw;
  }
  FProcessing = wasProcessing;
}

// Same as Start, but without the main-thread checks, for managers made on first use from any
// thread.
void TKVXAsyncCallInMainThreadManager::StartAtInitialization() {
  std::lock_guard lock(FStoppedLock);
  FStopped = false;
}

void TKVXAsyncCallInMainThreadManager::Start() {
  KVX_ASSERT(IsMainThread(), "mt");
  KVX_ASSERT(!FStopping, "s");
  std::lock_guard lock(FStoppedLock);
  FStopped = false;
}

void TKVXAsyncCallInMainThreadManager::Stop() {
  KVX_ASSERT(IsMainThread(), "mt");
  {
    std::lock_guard lock(FStoppedLock);
    if (FStopped) return;
    FStopped = true;
  }
  // Every accepted call is queued by now (they are queued under the lock); they run without it,
  // so a call may wait for a thread that is posting meanwhile (its post is dropped).
  FStopping = true;
  try {
    // Logs when Stop is reached from inside a running call.
    if (FProcessing) {
      try {
        throw EKVXException("Async call -> stop");
      } catch (const EKVXException& e) {
        GlobalUtilsLog()->LogInfo(this, e.what());
      }
    }
    while (HasPendingCalls()) ProcessOnePendingCall();
  } catch (...) {
    FStopping = false;
    throw;
  }
  FStopping = false;
}

// Newest first, with FPendingLock held for the whole walk.
void TKVXAsyncCallInMainThreadManager::ParsePendingCalls(
    const TKVXPtr<IKVXPendingCallHandler>& AHandler) {
  std::lock_guard lock(FPendingLock);
  for (auto it = FPendingCalls.rbegin(); it != FPendingCalls.rend(); ++it)
    AHandler->HandlePendingCall(*it);
}

void TKVXAsyncCallInMainThreadManager::RemovePendingCall(const TKVXPtr<IKVXASyncCallItem>& AItem) {
  TKVXPtr<IKVXASyncCallItem> removed;
  std::lock_guard lock(FPendingLock);
  auto it = std::find(FPendingCalls.begin(), FPendingCalls.end(), AItem);
  if (it != FPendingCalls.end()) FPendingCalls.erase(it);
}

namespace {

struct TManagers {
  std::mutex Lock;  // the accessor lock
  TKVXPtr<TKVXAsyncCallInMainThreadManager> Connection;
  TKVXPtr<TKVXAsyncCallInMainThreadManager> Main;
};
TManagers& Managers() {
  static TManagers m;
  return m;
}

// Both managers exist from the first use on, so a sender reached before the explicit start
// (a unit initialized earlier) still finds them running.
void EnsureManagers(TManagers& m) {
  if (!m.Connection) {
    m.Connection = MakeKVX<TKVXAsyncCallInMainThreadManager>();
    m.Connection->StartAtInitialization();
  }
  if (!m.Main) {
    m.Main = MakeKVX<TKVXAsyncCallInMainThreadManager>();
    m.Main->StartAtInitialization();
  }
}

}  // namespace

TKVXPtr<IKVXAsyncCallSender> GetAsyncCallSender() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  EnsureManagers(m);
  KVX_ASSERT(m.Connection, "ac");
  return m.Connection;
}

TKVXPtr<IKVXAsyncCallSender> GetMainAsyncCallSender() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  EnsureManagers(m);
  KVX_ASSERT(m.Main, "mac");
  return m.Main;
}

void InitializeAsyncCallManagers() {
  auto& m = Managers();
  std::lock_guard lock(m.Lock);
  EnsureManagers(m);
}

void FinalizeAsyncCallManagers() {
  TKVXPtr<TKVXAsyncCallInMainThreadManager> connection, main;
  {
    auto& m = Managers();
    std::lock_guard lock(m.Lock);
    // Swapped out under the lock, so Stop runs without the accessor lock, and a later getter makes
    // fresh managers.
    connection.Swap(m.Connection);
    main.Swap(m.Main);
  }
  // The connection manager stops before the main manager.
  if (connection) connection->Stop();
  if (main) main->Stop();
}

}  // namespace kvx
