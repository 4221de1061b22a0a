#pragma once
// Receivers of QoS measurements, told on the QoS measurement thread.

#include <cstdint>

#include "foundation/object/KVXInterface.h"

namespace kvx {

// One direction's QoS result.
struct TKVXNetworkFlowAnalysis {
  uint32_t Max = 0;
  uint8_t State = 0;
};

class IKVXQoSAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3E5A7B9-0D2F-4B6D-8F1A-2C4E6A8C0E05}");
  virtual void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                                const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                                int32_t ACurrentDownload) = 0;
};

// Duplicates ignored; removing an absent member does nothing. NotifyAll tells a copy.
class IKVXQoSAwareList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C3E5A7B9-0D2F-4B6D-8F1A-2C4E6A8C0E06}");
  virtual void Add(const TKVXPtr<IKVXQoSAware>& AItem) = 0;
  virtual void Remove(const TKVXPtr<IKVXQoSAware>& AItem) = 0;
  virtual void Clear() = 0;
  virtual void NotifyAll(const TKVXNetworkFlowAnalysis& AUpload,
                         const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                         int32_t ACurrentDownload) = 0;
};

}  // namespace kvx
