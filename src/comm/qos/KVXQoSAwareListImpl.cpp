#include "comm/qos/KVXQoSAwareListImpl.h"

#include <vector>

namespace kvx {

void TKVXQoSAwareList::Add(const TKVXPtr<IKVXQoSAware>& AItem) {
  TKVXInterfaceList::Add(TKVXPtr<IKVXInterface>(AItem));
}

void TKVXQoSAwareList::Remove(const TKVXPtr<IKVXQoSAware>& AItem) {
  TKVXInterfaceList::Remove(TKVXPtr<IKVXInterface>(AItem));
}

void TKVXQoSAwareList::NotifyAll(const TKVXNetworkFlowAnalysis& AUpload,
                                 const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                                 int32_t ACurrentDownload) {
  std::vector<TKVXPtr<IKVXQoSAware>> listeners;
  {
    std::lock_guard lock(FLock);
    listeners.reserve(FItfList.size());
    for (const auto& item : FItfList)
      if (auto listener = Supports<IKVXQoSAware>(item)) listeners.push_back(std::move(listener));
  }
  for (const auto& listener : listeners)
    listener->HandleQoSResults(AUpload, ADownload, ACurrentUpload, ACurrentDownload);
}

}  // namespace kvx
