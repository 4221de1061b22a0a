/*
 * Keeps QoS listeners behind one mutex and tells them the results from a snapshot, so no listener
 * is called with FLock held.
 */
#include "comm/qos/KVXQoSAwareListImpl.h"

#include <algorithm>

namespace kvx {

void TKVXQoSAwareList::Add(const TKVXPtr<IKVXQoSAware>& AItem) {
  std::lock_guard lock(FLock);
  // Null items and items already present are ignored, so each listener is told at most once per
  // NotifyAll.
  if (AItem && std::find(FItems.begin(), FItems.end(), AItem) == FItems.end())
    FItems.push_back(AItem);
}

void TKVXQoSAwareList::Remove(const TKVXPtr<IKVXQoSAware>& AItem) {
  // Declared before the guard, so it is destroyed after the guard unlocks: the list's reference is
  // dropped without FLock held. Clear keeps the same order.
  TKVXPtr<IKVXQoSAware> removed;  // released outside the lock
  std::lock_guard lock(FLock);
  const auto it = std::find(FItems.begin(), FItems.end(), AItem);
  if (it == FItems.end()) return;
  removed = std::move(*it);
  FItems.erase(it);
}

void TKVXQoSAwareList::Clear() {
  std::vector<TKVXPtr<IKVXQoSAware>> removed;
  std::lock_guard lock(FLock);
  removed.swap(FItems);
}

void TKVXQoSAwareList::NotifyAll(const TKVXNetworkFlowAnalysis& AUpload,
                                 const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                                 int32_t ACurrentDownload) {
  std::vector<TKVXPtr<IKVXQoSAware>> listeners;
  {
    std::lock_guard lock(FLock);
    listeners = FItems;
  }
  for (const auto& listener : listeners)
    listener->HandleQoSResults(AUpload, ADownload, ACurrentUpload, ACurrentDownload);
}

}  // namespace kvx
