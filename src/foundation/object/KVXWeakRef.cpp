#include "foundation/object/KVXWeakRef.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// The current factory is read on every MakeWeakRef from any thread without a lock; factories
// replaced at run time stay alive until exit, so a reader never sees a freed one.
struct TFactorySlot {
  std::atomic<IKVXWeakRefFactory*> Current{nullptr};
  std::mutex KeptLock;
  std::vector<TKVXPtr<IKVXWeakRefFactory>> Kept;
};

TFactorySlot& FactorySlot() {
  // Made on first use, with the default factory, whatever the order of static initialization.
  static TFactorySlot* slot = [] {
    auto* s = new TFactorySlot;
    TKVXPtr<IKVXWeakRefFactory> factory = MakeKVX<TKVXWeakRefFactory>();
    s->Current.store(factory.get());
    s->Kept.push_back(std::move(factory));
    return s;
  }();
  return *slot;
}

}  // namespace

TKVXPtr<IKVXWeakRef> MakeWeakRef(const TKVXPtr<IKVXInterface>& AIntf) {
  IKVXWeakRefFactory* factory = FactorySlot().Current.load(std::memory_order_acquire);
  KVX_ASSERT(factory, "f");
  return factory->WeakRef(AIntf);
}

void SetWeakRefFactory(TKVXPtr<IKVXWeakRefFactory> AFactory) {
  auto& slot = FactorySlot();
  std::lock_guard lock(slot.KeptLock);
  slot.Current.store(AFactory.get(), std::memory_order_release);
  if (AFactory) slot.Kept.push_back(std::move(AFactory));
}

}  // namespace kvx
