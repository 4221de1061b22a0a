/*
 * Keeps the process's current main loop in a lock-guarded static and implements the headless loop.
 * That loop is a deque of procedures filled by Queue from any thread and emptied by the main
 * thread in turns. When another loop is installed, the old one moves its pending procedures over
 * and forwards later Queue calls to it through FNext.
 */
#include "foundation/mainthread/KVXHeadlessMainLoop.h"

#include <exception>
#include <future>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

struct TLoopHolder {
  std::mutex Lock;
  // Made on the first use of the holder, so a headless loop exists before any UI installs its own.
  TKVXPtr<IKVXMainLoop> Loop = MakeKVX<TKVXHeadlessMainLoop>();
};
TLoopHolder& MainLoopHolder() {
  static TLoopHolder holder;
  return holder;
}

}  // namespace

TKVXPtr<IKVXMainLoop> GlobalMainLoop() {
  auto& h = MainLoopHolder();
  std::lock_guard lock(h.Lock);
  return h.Loop;
}

void SetGlobalMainLoop(TKVXPtr<IKVXMainLoop> ALoop) {
  if (!ALoop) ALoop = MakeKVX<TKVXHeadlessMainLoop>();
  auto& h = MainLoopHolder();
  std::lock_guard lock(h.Lock);
  // Installing the current loop again changes nothing.
  if (h.Loop == ALoop) return;
  // Example: A is replaced by B, so A forwards to B. When A is installed again,
  // A->HandOver(nullptr) stops that forwarding before B moves its queue to A; otherwise each would
  // forward to the other.
  TKVXPtr<IKVXMainLoop> previous = h.Loop;
  h.Loop = ALoop;
  ALoop->HandOver(nullptr);  // a loop installed before forwards no more
  previous->HandOver(ALoop);
}

TKVXPtr<TKVXHeadlessMainLoop> GlobalHeadlessMainLoop() {
  return Supports<TKVXHeadlessMainLoop>(GlobalMainLoop());
}

void SynchronizeInMainThread(const TKVXProc& AProc) {
  if (IsMainThread()) {
    AProc();
    return;
  }
  std::promise<void> done;
  auto future = done.get_future();
  // The captured references stay valid because the caller waits in future.get until the procedure
  // has finished or raised.
  GlobalMainLoop()->Queue([&AProc, &done] {
    try {
      AProc();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  future.get();
}

void TKVXHeadlessMainLoop::Queue(TKVXProc AProc) {
  {
    std::lock_guard lock(FLock);
    // Under the lock, so nothing forwarded overtakes what HandOver is still moving.
    if (FNext) {
      FNext->Queue(std::move(AProc));
      return;
    }
    FQueue.push_back(std::move(AProc));
  }
  // Notified after the lock is released, so the woken thread can take the lock at once.
  FQueued.notify_one();
}

void TKVXHeadlessMainLoop::HandOver(const TKVXPtr<IKVXMainLoop>& ANext) {
  std::lock_guard lock(FLock);
  if (!ANext || ANext.get() == this) {  // installed once more: it keeps what comes again
    FNext = nullptr;
    return;
  }
  // The procedures are queued on ANext in their old order, ahead of anything forwarded later.
  for (auto& proc : FQueue) ANext->Queue(std::move(proc));
  FQueue.clear();
  FNext = ANext;
}

TKVXProc TKVXHeadlessMainLoop::Pop() {
  std::lock_guard lock(FLock);
  if (FQueue.empty()) return {};
  TKVXProc p = std::move(FQueue.front());
  FQueue.pop_front();
  return p;
}

bool TKVXHeadlessMainLoop::ProcessOne() {
  TKVXProc p = Pop();
  if (!p) return false;
  // A procedure that raises is reported and the loop goes on, as a UI event loop does.
  try {
    p();
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(this, e, "");
  }
  return true;
}

size_t TKVXHeadlessMainLoop::ProcessQueued() {
  size_t n;
  {
    std::lock_guard lock(FLock);
    // The count is fixed first. With 3 queued, if the first queues another, 3 run and the new one
    // waits for the next turn.
    n = FQueue.size();
  }
  size_t ran = 0;
  while (ran < n && ProcessOne()) ++ran;
  return ran;
}

size_t TKVXHeadlessMainLoop::WaitAndProcess(std::chrono::milliseconds ATimeout) {
  {
    std::unique_lock lock(FLock);
    // On timeout with an empty queue the turn runs nothing and returns 0. Terminate only cuts the
    // wait short and leaves the flag set for Run.
    FQueued.wait_for(lock, ATimeout, [this] { return !FQueue.empty() || FTerminated; });
  }
  return ProcessQueued();
}

void TKVXHeadlessMainLoop::Run() {
  for (;;) {
    {
      std::unique_lock lock(FLock);
      FQueued.wait(lock, [this] { return !FQueue.empty() || FTerminated; });
      if (FTerminated) {
        // Reset so Run can be called again; Terminate called before Run makes Run return at once.
        FTerminated = false;
        return;
      }
    }
    ProcessQueued();
  }
}

void TKVXHeadlessMainLoop::Terminate() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FQueued.notify_all();
}

size_t TKVXHeadlessMainLoop::PendingCount() {
  std::lock_guard lock(FLock);
  return FQueue.size();
}

}  // namespace kvx
