#pragma once
// Sharing of the accepted rates among media senders (upload) and receivers (download). Found by
// querying the "QoSManager" context object. Any thread; consumers are asked on the QoS thread.

#include <cstdint>

#include "foundation/object/KVXQoSAware.h"

namespace kvx {

enum class TKVXBandwidthDirection : uint8_t { bwUpload = 0, bwDownload = 1 };

class IKVXBandwidthConsumer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E1F4A2B-8C3D-4E5F-A617-2B3C4D5E6F80}");
  // ABandwidth: the rate the consumer may use (Max) and the direction's state. Returns the rate
  // it will consume, in bytes per second.
  virtual uint32_t UpdateConsumedBandwidth(const TKVXNetworkFlowAnalysis& ABandwidth) = 0;
};

class IKVXBandwidthManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E1F4A2B-8C3D-4E5F-A617-2B3C4D5E6F81}");
  // Consumers are served in the order they were added; another direction is an assertion
  // ("unknown type").
  virtual void Add(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer,
                   TKVXBandwidthDirection AType) = 0;
  // From both directions.
  virtual void Remove(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer) = 0;
  // Caps in bytes per second; 0: no cap.
  virtual uint32_t GetMaxBw(TKVXBandwidthDirection AType) = 0;
  virtual void SetMaxBw(TKVXBandwidthDirection AType, uint32_t ABw) = 0;
};

}  // namespace kvx
