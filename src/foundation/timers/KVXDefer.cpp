/*
 * Runs a procedure from the destructor of a reference-counted TKVXDefer, so it fires when the last
 * reference goes. A non-zero delay adds a KeepAlive scheduler job that holds a reference until it
 * has run. The call therefore waits for both the delay and the caller's handle. Exceptions from
 * the procedure are logged and never leave the destructor.
 */
#include "foundation/timers/KVXDefer.h"

#include "foundation/object/KVXClosure.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXDefer::TKVXDefer(TKVXProc AProc, uint32_t ADelayMs, TKVXPtr<IKVXInterface> AKeepAlive,
                     TKVXPtr<TSchedulerThread> AScheduler)
    : FKeepAlive(std::move(AKeepAlive)), FProc(std::move(AProc)) {
  // With no delay no job is made, and the procedure runs as soon as the returned handle and
  // AKeepAlive's owner are done with this object.
  if (ADelayMs == 0) return;
  // The job holds this object until it has run; its handle may go at once (KeepAlive).
  auto infos = TKVXChronoTrigger::TChronoInfos::Create(
      BindProc(nullptr, {TKVXPtr<IKVXInterface>(this)}), ADelayMs,
      TKVXChronoTrigger::Opt(TKVXChronoTrigger::TOption::KeepAlive));
  TKVXChronoTrigger::TChrono::Start(infos, std::move(AScheduler));
}

TKVXDefer::~TKVXDefer() {
  try {
    if (FProc) FProc();
  } catch (const std::exception& e) {
    GlobalUtilsLog()->LogError(this, e, "");
  } catch (...) {
    GlobalUtilsLog()->LogError(this, "Unknown exception in a deferred call");
  }
}

TKVXPtr<IKVXInterface> Defer(TKVXProc AProc, uint32_t ADelayMs, TKVXPtr<IKVXInterface> AKeepAlive,
                             TKVXPtr<TSchedulerThread> AScheduler) {
  return MakeKVX<TKVXDefer>(std::move(AProc), ADelayMs, std::move(AKeepAlive),
                            std::move(AScheduler));
}

TKVXPtr<IKVXInterface> DeferInMain(TKVXProc AProc, uint32_t ADelayMs,
                                   TKVXPtr<IKVXInterface> AKeepAlive,
                                   TKVXPtr<TSchedulerThread> AScheduler) {
  // The wrapper, not AProc, is what the destructor calls. The destructor therefore runs on
  // whichever thread lets go last, and that thread hands AProc to the main thread.
  return Defer([proc = std::move(AProc)] { SynchronizeInMainThread(proc); }, ADelayMs,
               std::move(AKeepAlive), std::move(AScheduler));
}

}  // namespace kvx
