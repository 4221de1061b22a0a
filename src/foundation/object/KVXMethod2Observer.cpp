#include "foundation/object/KVXMethod2Observer.h"

#include <map>
#include <mutex>

namespace kvx {
namespace {

struct TObserverCache {
  std::mutex Lock;
  std::map<std::string, TKVXPtr<IKVXWeakRef>> Entries;  // dead entries are replaced on demand
};
TObserverCache& Cache() {
  static TObserverCache cache;
  return cache;
}

}  // namespace

TKVXPtr<IKVXObserver> CachedMethodObserver(const std::string& AKey,
                                           const TKVXObserverMethodFactory& AFactory) {
  auto& cache = Cache();
  {
    std::lock_guard lock(cache.Lock);
    auto it = cache.Entries.find(AKey);
    if (it != cache.Entries.end())
      if (auto alive = WeakRefGetAs<IKVXObserver>(it->second)) return alive;
  }
  // Two threads may each make one here; the later replaces the earlier in the cache.
  TKVXPtr<TKVXMethod2Observer> observer = AFactory();
  TKVXPtr<IKVXWeakRef> weak = MakeWeakRef(observer);
  std::lock_guard lock(cache.Lock);
  cache.Entries[AKey] = weak;
  return observer;
}

TKVXPtr<IKVXObserver> ClassMethodToObserver(void (*AMethod)(const TKVXPtr<IKVXInterface>&)) {
  return CachedMethodObserver(MethodKey(nullptr, AMethod), [AMethod] {
    return MakeKVX<TKVXMethod2Observer>(AMethod, TKVXPtr<IKVXInterface>());
  });
}

}  // namespace kvx
