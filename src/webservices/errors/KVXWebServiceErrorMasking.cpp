// Hiding error results around a suspend, and the result queries that honour it.

#include <atomic>
#include <mutex>

#include "foundation/os/KVXOSTools.h"
#include "foundation/timers/KVXDefer.h"
#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {
namespace {

// Read without a lock by every query: a stale read only changes whether one result is shown.
std::atomic<bool> GMasked{false};
// Bumped by each suspend, so that the clearing of an earlier resume does not end a later
// suspend's masking.
std::atomic<uint64_t> GSuspendCount{0};

class TKVXSysEventObserver : public TKVXInterfacedObject, public virtual IKVXObserver {
 public:
  TKVXSysEventObserver(TKVXPtr<TSchedulerThread> AScheduler, uint32_t AResumeDelayMs)
      : FScheduler(std::move(AScheduler)), FResumeDelayMs(AResumeDelayMs) {}

  void Update(const TKVXPtr<IKVXInterface>& AObservable) override {
    auto event = Supports<IKVXSystemEventParam>(AObservable);
    if (!event) return;
    switch (event->GetSystemEventType()) {
      case TKVXSystemEventType::stSuspend:
        GSuspendCount.fetch_add(1);
        GMasked.store(true);
        break;
      case TKVXSystemEventType::stResume: {
        const uint64_t suspend = GSuspendCount.load();
        Defer(
            [suspend] {
              if (GSuspendCount.load() == suspend) GMasked.store(false);
            },
            FResumeDelayMs, nullptr, FScheduler);
        break;
      }
      case TKVXSystemEventType::stLock:
        break;
    }
  }

 private:
  const TKVXPtr<TSchedulerThread> FScheduler;
  const uint32_t FResumeDelayMs;
};

struct TMaskingState {
  std::mutex Lock;
  TKVXPtr<IKVXOSTools> OSTools;
  TKVXPtr<IKVXObserver> Observer;
};

TMaskingState& State() {
  static TMaskingState state;
  return state;
}

}  // namespace

void SetWebServiceErrorOSTools(const TKVXPtr<IKVXOSTools>& AOSTools,
                               TKVXPtr<TSchedulerThread> AScheduler, uint32_t AResumeDelayMs) {
  auto& s = State();
  std::lock_guard lock(s.Lock);
  if (s.OSTools && s.Observer) s.OSTools->UnRegisterSysEvents(s.Observer);
  s.OSTools = AOSTools;
  s.Observer = MakeKVX<TKVXSysEventObserver>(std::move(AScheduler), AResumeDelayMs);
  if (s.OSTools) s.OSTools->RegisterSysEvents(s.Observer);
}

TKVXPtr<IKVXWebServiceError> AsWebServiceError(const TKVXPtr<IKVXInterface>& AIntf) {
  if (GMasked.load()) return nullptr;
  return Supports<IKVXWebServiceError>(AIntf);
}

bool IsWebServiceError(const TKVXPtr<IKVXInterface>& AIntf) {
  return bool(AsWebServiceError(AIntf));
}

bool IsWebServiceSuccess(const TKVXPtr<IKVXInterface>& AIntf) {
  return bool(Supports<IKVXWebServiceSuccess>(AIntf));
}

}  // namespace kvx
