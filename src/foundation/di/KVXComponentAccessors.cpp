#include "foundation/di/KVXComponentAccessors.h"

#include <mutex>

#include "foundation/di/DIComponentManager.h"

namespace kvx {
namespace {

struct TOSToolsHolder {
  std::mutex Lock;
  TKVXPtr<IKVXOSTools> Tools;
};

TOSToolsHolder& Holder() {
  static TOSToolsHolder holder;
  return holder;
}

}  // namespace

TKVXPtr<IKVXBus> GetBus() { return TGDIComponentManager::Resolve<IKVXBus>(); }

TKVXPtr<IKVXOSTools> ResolveOSToolsDefault() {
  return TGDIComponentManager::Resolve<IKVXOSTools>();
}

TKVXPtr<IKVXOSTools> GetOSTools() {
  auto& h = Holder();
  {
    std::lock_guard lock(h.Lock);
    if (h.Tools) return h.Tools;
  }
  // Resolved outside the lock: a component built by the container may itself ask for the tools.
  TKVXPtr<IKVXOSTools> tools = ResolveOSToolsDefault();
  std::lock_guard lock(h.Lock);
  if (!h.Tools) h.Tools = std::move(tools);  // the first stored stays
  return h.Tools;
}

void ReleaseOSTools() {
  TKVXPtr<IKVXOSTools> dropped;  // released outside the lock
  auto& h = Holder();
  std::lock_guard lock(h.Lock);
  dropped = std::move(h.Tools);
}

// The servers know the client's platform by this text.
std::string GetPlatformFamilyName() { return "Windows32"; }

}  // namespace kvx
