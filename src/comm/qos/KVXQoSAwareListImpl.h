#pragma once
// The QoS listeners of a manager: an interface list whose NotifyAll tells a copy, in order,
// outside the list's lock. Any thread.

#include "foundation/containers/KVXInterfaceListImpl.h"
#include "foundation/object/KVXQoSAware.h"

namespace kvx {

class TKVXQoSAwareList : public TKVXInterfaceList, public virtual IKVXQoSAwareList {
 public:
  using TKVXInterfaceList::Add;
  using TKVXInterfaceList::Remove;

  void Add(const TKVXPtr<IKVXQoSAware>& AItem) override;
  void Remove(const TKVXPtr<IKVXQoSAware>& AItem) override;
  void Clear() override { TKVXInterfaceList::Clear(); }
  void NotifyAll(const TKVXNetworkFlowAnalysis& AUpload, const TKVXNetworkFlowAnalysis& ADownload,
                 int32_t ACurrentUpload, int32_t ACurrentDownload) override;
};

}  // namespace kvx
