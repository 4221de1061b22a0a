#pragma once
// Deferred calls: a procedure that runs once its delay has passed and the caller has let go of
// the returned handle, whichever comes last, on the thread that lets go last. Any thread.

#include <cstdint>

#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

class TKVXDefer : public TKVXInterfacedObject {
 public:
  TKVXDefer(TKVXProc AProc, uint32_t ADelayMs, TKVXPtr<IKVXInterface> AKeepAlive,
            TKVXPtr<TSchedulerThread> AScheduler);
  ~TKVXDefer() override;

 private:
  TKVXPtr<IKVXInterface> FKeepAlive;
  TKVXProc FProc;
};

// AScheduler: nullptr for the process's scheduler.
TKVXPtr<IKVXInterface> Defer(TKVXProc AProc, uint32_t ADelayMs,
                             TKVXPtr<IKVXInterface> AKeepAlive = nullptr,
                             TKVXPtr<TSchedulerThread> AScheduler = nullptr);
// The same; the procedure runs on the main thread (the releasing thread waits for it).
TKVXPtr<IKVXInterface> DeferInMain(TKVXProc AProc, uint32_t ADelayMs,
                                   TKVXPtr<IKVXInterface> AKeepAlive = nullptr,
                                   TKVXPtr<TSchedulerThread> AScheduler = nullptr);

}  // namespace kvx
