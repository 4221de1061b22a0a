#pragma once
// The QoS listeners of a manager, in the order they were added, free of duplicates; NotifyAll
// tells a copy outside the list's lock. Any thread.

#include <mutex>
#include <vector>

#include "foundation/object/KVXQoSAware.h"

namespace kvx {

class TKVXQoSAwareList : public TKVXInterfacedObject, public virtual IKVXQoSAwareList {
 public:
  void Add(const TKVXPtr<IKVXQoSAware>& AItem) override;
  void Remove(const TKVXPtr<IKVXQoSAware>& AItem) override;
  void Clear() override;
  void NotifyAll(const TKVXNetworkFlowAnalysis& AUpload, const TKVXNetworkFlowAnalysis& ADownload,
                 int32_t ACurrentUpload, int32_t ACurrentDownload) override;

 private:
  std::mutex FLock;
  std::vector<TKVXPtr<IKVXQoSAware>> FItems;
};

}  // namespace kvx
