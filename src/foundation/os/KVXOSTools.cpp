#include "foundation/os/KVXOSTools.h"

#include <mutex>

namespace kvx {
namespace {

struct TOSToolsGlobals {
  std::mutex Lock;
  TKVXPtr<IKVXOSWinTools> WinTools = MakeKVX<TEmptyOSWinTools>();
};

TOSToolsGlobals& Globals() {
  static TOSToolsGlobals globals;
  return globals;
}

}  // namespace

TKVXPtr<IKVXOSWinTools> GlobalOSWinTools() {
  auto& g = Globals();
  std::lock_guard lock(g.Lock);
  return g.WinTools;
}

void SetGlobalOSWinTools(TKVXPtr<IKVXOSWinTools> ATools) {
  if (!ATools) ATools = MakeKVX<TEmptyOSWinTools>();
  auto& g = Globals();
  std::lock_guard lock(g.Lock);
  g.WinTools.Swap(ATools);
}

TKVXPtr<IKVXObserverList> SysEventObservers() {
  static const TKVXPtr<IKVXObserverList> observers = NewObserverList();
  return observers;
}

}  // namespace kvx
