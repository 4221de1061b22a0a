#pragma once
// The bandwidth manager: every QoS result shares each direction's accepted rate, less a reserve
// when the network is medium (15 %) or bad (25 %), among that direction's consumers in order;
// what one leaves unused passes to the next. Threads: see KVXBandwidthManager.h.

#include <atomic>

#include "comm/qos/KVXBandwidthManager.h"
#include "foundation/containers/KVXInterfaceList.h"

namespace kvx {

// max x (100 - AReservePercent) / 100, the exact value rounded half to even.
uint32_t BandwidthAfterReserve(uint32_t AMax, uint32_t AReservePercent);
// 15 for nsMedium, 25 for nsBad, else 0.
uint32_t BandwidthReservePercent(uint8_t AState);

class TKVXBandwidthManager : public TKVXInterfacedObject,
                             public virtual IKVXBandwidthManager,
                             public virtual IKVXQoSAware {
 public:
  TKVXBandwidthManager();

  void Add(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer,
           TKVXBandwidthDirection AType) override;
  void Remove(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer) override;
  uint32_t GetMaxBw(TKVXBandwidthDirection AType) override;
  void SetMaxBw(TKVXBandwidthDirection AType, uint32_t ABw) override;
  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                        const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                        int32_t ACurrentDownload) override;

  // Logs each allocation at info level.
  void SetDebug(bool ADebug) { FDebug = ADebug; }

 private:
  void AllocBw(TKVXBandwidthDirection AType, const TKVXNetworkFlowAnalysis& AAnalysis);
  std::atomic<uint32_t>& Cap(TKVXBandwidthDirection AType);

  const TKVXPtr<IKVXInterfaceList> FUpConsumers;
  const TKVXPtr<IKVXInterfaceList> FDownConsumers;
  std::atomic<uint32_t> FMaxUpBw{0};
  std::atomic<uint32_t> FMaxDownBw{0};
  std::atomic<bool> FDebug{false};
};

}  // namespace kvx
