#pragma once
// The main loop of programs without a display: a queue drained by the main thread.
// Queue from any thread; the Process and Run operations on the main thread only.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "foundation/mainthread/KVXMainLoop.h"

namespace kvx {

class TKVXHeadlessMainLoop : public TKVXInterfacedObject, public virtual IKVXMainLoop {
 public:
  void Queue(TKVXProc AProc) override;
  void HandOver(const TKVXPtr<IKVXMainLoop>& ANext) override;

  // Runs the oldest queued procedure; false when none was queued.
  bool ProcessOne();
  // Runs the procedures queued before the call (one turn); returns how many ran.
  size_t ProcessQueued();
  // Waits up to ATimeout for something to be queued, then runs one turn.
  size_t WaitAndProcess(std::chrono::milliseconds ATimeout);
  // Turns until Terminate; procedures still queued then stay queued.
  void Run();
  void Terminate();
  size_t PendingCount();

 private:
  TKVXProc Pop();

  std::mutex FLock;
  std::condition_variable FQueued;
  std::deque<TKVXProc> FQueue;
  bool FTerminated = false;
  TKVXPtr<IKVXMainLoop> FNext;  // set by HandOver: where Queue sends from then on
};

// The headless loop currently installed as the process's main loop, or nullptr.
TKVXPtr<TKVXHeadlessMainLoop> GlobalHeadlessMainLoop();

}  // namespace kvx
