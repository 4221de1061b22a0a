/*
 * A log writer that runs on a thread of its own. AddLog appends copies to FPending under FLock and
 * wakes the thread. Execute swaps the whole pending list into a batch and hands it, without
 * holding the lock, to a callback that is held only weakly. RequestRetry sets a deadline that
 * wakes the thread even when no records are pending. Flush waits on FIdle until nothing is
 * pending, running or scheduled. Stop sets FFinalizing, drops what is queued and joins the thread.
 */
#include "foundation/logging/KVXAsyncLogImpl.h"

#include <pthread.h>

#include "foundation/logging/KVXLogging.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXAsyncLog::TKVXAsyncLog(const TKVXPtr<IKVXAsyncCallback>& ACallback) {
  KVX_ASSERT(ACallback, "ACb");
  FCallback = MakeWeakRef(ACallback);
  // The thread holds the writer until it ends, so a last release on that thread is safe.
  FThread = std::thread([self = TKVXPtr<TKVXAsyncLog>(this)] {
    pthread_setname_np(pthread_self(), "AsyncLog");
    self->Execute();
  });
}

TKVXAsyncLog::~TKVXAsyncLog() {
  if (!FFinalizing) {
    GlobalUtilsLog()->LogError(nullptr, "[ASSERT] Finalize must have been called (TKVXAsyncLog)");
    Stop();
  }
  if (FThread.joinable()) FThread.detach();  // only the writer's own thread gets here joinable
}

void TKVXAsyncLog::AddLog(const TLogItem& AItem) {
  std::lock_guard lock(FLock);
  if (FFinalizing) return;
  FPending.push_back(TLogItem::GetNewByCopy(AItem));
  // The writer empties FPending whenever it takes a batch. A list that was already non-empty means
  // a wake-up is still owed, so only the first record of a burst notifies.
  if (FPending.size() == 1) FWake.notify_one();  // one wake-up per burst
}

void TKVXAsyncLog::RequestRetry(std::chrono::milliseconds ADelay) {
  std::lock_guard lock(FLock);
  if (FFinalizing) return;
  const auto at = std::chrono::steady_clock::now() + ADelay;
  // Of several requests, the earliest deadline is kept.
  if (!FRetryAt || at < *FRetryAt) FRetryAt = at;
  FWake.notify_one();
}

bool TKVXAsyncLog::Flush(std::chrono::milliseconds ATimeout) {
  std::unique_lock lock(FLock);
  return FIdle.wait_for(
      lock, ATimeout, [&] { return FFinalizing || (FPending.empty() && !FRunning && !FRetryAt); });
}

void TKVXAsyncLog::Finalize() { Stop(); }

void TKVXAsyncLog::Stop() {
  {
    std::lock_guard lock(FLock);
    // A repeated Stop returns here once the thread has been joined or detached.
    if (FFinalizing && !FThread.joinable()) return;
    FFinalizing = true;
    FPending.clear();
    FRetryAt.reset();
  }
  FWake.notify_all();
  FIdle.notify_all();
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();  // finalized from its own callback: the loop ends on return
    else
      FThread.join();
  }
}

void TKVXAsyncLog::Execute() {
  std::vector<TLogItem> batch;
  std::unique_lock lock(FLock);
  for (;;) {
    const auto ready = [&] {
      return FFinalizing || !FPending.empty() ||
             (FRetryAt && *FRetryAt <= std::chrono::steady_clock::now());
    };
    if (FRetryAt)
      FWake.wait_until(lock, *FRetryAt, ready);
    else
      FWake.wait(lock, ready);
    if (FFinalizing) break;
    // A wait that timed out without being ready goes round again.
    if (!ready()) continue;
    // batch is empty at this point, so the swap leaves FPending empty and lets AddLog fill it
    // while the callback runs.
    batch.swap(FPending);
    FRetryAt.reset();
    FRunning = true;
    lock.unlock();

    bool failed = false;
    std::string failure;
    // When the callback object is gone, the batch is dropped unwritten.
    if (auto cb = WeakRefGetAs<IKVXAsyncCallback>(FCallback)) {
      try {
        cb->DoAsynchronousLog(batch);
      } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
      }
    }
    batch.clear();

    lock.lock();
    FRunning = false;
    const bool report = failed && !FFailing;
    FFailing = failed;
    if (report) {
      // Reported once per run of failures, so a failing sink cannot feed itself.
      lock.unlock();
      GlobalUtilsLog()->LogError(this, "Asynchronous log batch failed: " + failure);
      lock.lock();
    }
    // Lets Flush callers check again now that FRunning is false.
    FIdle.notify_all();
  }
  FIdle.notify_all();
}

}  // namespace kvx
