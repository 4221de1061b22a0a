#include "foundation/reports/KVXExceptionTracker.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>

namespace kvx {
namespace {

std::atomic<TKVXRaiseHook> GRaiseHook{nullptr};
thread_local bool GInHook = false;  // a raise inside the hook goes straight through

}  // namespace

void SetRaiseHook(TKVXRaiseHook AHook) { GRaiseHook.store(AHook); }

}  // namespace kvx

// Interposes the run time's raise entry point: the hook sees every raised exception before it
// unwinds, as the exception notifier requires. The run time's own entry follows.
extern "C" void __cxa_throw(void* thrown, std::type_info* tinfo, void (*dest)(void*)) {
  using TThrow = void (*)(void*, std::type_info*, void (*)(void*));
  static const TThrow next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (auto hook = kvx::GRaiseHook.load(std::memory_order_acquire); hook && !kvx::GInHook) {
    kvx::GInHook = true;
    hook(thrown, tinfo);
    kvx::GInHook = false;
  }
  next(thrown, tinfo, dest);
  __builtin_unreachable();
}
