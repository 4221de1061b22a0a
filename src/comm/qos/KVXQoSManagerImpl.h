#pragma once
// The QoS manager: measures the four flows (upload and download, high and normal priority),
// judges the upload from the peer's reports every 100 ms, tells the QoS listeners and sends the
// local report. Threads: measures on the layers' threads, the analysis on the cadencer thread,
// the peer's reports on a "Default" pool thread; one lock covers the state, listeners and the
// exchanger are called outside it. A thread's measures after the first of a millisecond wait in
// that thread's shard (its own lock) and reach the estimators together, when the thread's next
// millisecond begins or at the analysis, so threads that measure at once do not share a lock.

#include <array>
#include <mutex>
#include <vector>

#include "comm/qos/KVXBandwidthManager.h"
#include "comm/qos/KVXNetworkDiagnosis.h"
#include "comm/qos/KVXQoSManager.h"
#include "comm/qos/KVXRealTimeBandwidthEstimator.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/timers/KVXCadencer.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {

// The collaborators of a manager, all required.
struct TKVXQoSManagerParts {
  TKVXPtr<IKVXBandwidthEstimator> IdealUploadHighPriority;    // "uhe"
  TKVXPtr<IKVXBandwidthEstimator> IdealUploadNormalPriority;  // "une"
  TKVXPtr<IKVXBandwidthEstimator> DownloadHighPriority;       // "dhe"
  TKVXPtr<IKVXBandwidthEstimator> DownloadNormalPriority;     // "dne"
  TKVXPtr<IKVXNetworkInformationExchanger> InfoExchanger;     // "nie"
  TKVXPtr<IKVXNetworkDiagnosis> NetworkDiagnosis;             // "nd"
  TKVXPtr<IKVXQoSAwareList> QoSAwareList;                     // "qal"
  TKVXPtr<IKVXBandwidthManager> BandwidthManager;             // "bwm"
  TKVXPtr<IKVXMulticastCadencer> Cadencer;                    // "c"
  TKVXPtr<IKVXClock> Clock;  // the shards' milliseconds; nullptr: the system clock
};

class TKVXQoSManager : public TFinalizableInterfacedObject,
                       public virtual IKVXBandwidthManager,
                       public virtual IKVXCadencerEvent,
                       public virtual IKVXRemoteNetworkInfoReceiver,
                       public virtual IKVXNetworkMonitor,
                       public virtual IKVXQoSAwareList {
 public:
  static constexpr double CReportedUploadShare = 0.8;

  // Registers with the cadencer until Finalize.
  explicit TKVXQoSManager(TKVXQoSManagerParts AParts);

  void HandlePushMsgInQueue(std::span<const uint8_t> AMsg) override;
  void HandleReceiveMsg(std::span<const uint8_t> AMsg) override;
  void SetID(int32_t AId) override;
  int32_t GetID() override;

  void ReceiveNetworkInfo(const TKVXUpDownNetworkFlowsInfo& ARemoteInfo) override;
  void CadencerEvent() override;
  void Finalize() override;

  // IKVXBandwidthManager, by the bandwidth manager.
  void Add(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer,
           TKVXBandwidthDirection AType) override;
  void Remove(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer) override;
  uint32_t GetMaxBw(TKVXBandwidthDirection AType) override;
  void SetMaxBw(TKVXBandwidthDirection AType, uint32_t ABw) override;

  // IKVXQoSAwareList, by the listener list.
  void Add(const TKVXPtr<IKVXQoSAware>& AItem) override;
  void Remove(const TKVXPtr<IKVXQoSAware>& AItem) override;
  void Clear() override;
  void NotifyAll(const TKVXNetworkFlowAnalysis& AUpload, const TKVXNetworkFlowAnalysis& ADownload,
                 int32_t ACurrentUpload, int32_t ACurrentDownload) override;

 private:
  // Upload high, upload normal, download high, download normal.
  static constexpr size_t CFlows = 4;
  static constexpr size_t CShards = 8;
  struct TBatch {
    std::vector<int32_t> Lengths;
    std::vector<uint32_t> Sequences;
  };
  using TBatches = std::array<TBatch, CFlows>;
  struct alignas(64) TShard {
    std::mutex Lock;
    bool Open = false;  // Batches wait behind a measure made in millisecond Tick
    uint32_t Tick = 0;
    TBatches Batches;
  };

  // The comm message's priority and sequence number; false (logged when it is too short) for
  // anything else.
  bool ReadHeader(std::span<const uint8_t> AMsg, bool& AHighPriority, uint32_t& ASequenceNumber);
  void Measure(size_t AFlow, int32_t ALength, uint32_t ASequenceNumber);
  // Under FLock.
  void Apply(size_t AFlow, const TBatch& ABatch);
  void FlushShards();
  void Analyse();
  void CheckSequenceNumbers(const char* APriority, uint32_t ALocalUp, uint32_t ARemoteDown);

  const TKVXPtr<IKVXClock> FClock;
  std::array<TShard, CShards> FShards;
  std::mutex FLock;
  TKVXPtr<IKVXBandwidthEstimator> FIdealUploadHighPriorityBandwidthEstimator;
  TKVXPtr<IKVXBandwidthEstimator> FIdealUploadNormalPriorityBandwidthEstimator;
  TKVXPtr<IKVXBandwidthEstimator> FDownloadHighPriorityBandwidthEstimator;
  TKVXPtr<IKVXBandwidthEstimator> FDownloadNormalPriorityBandwidthEstimator;
  TKVXPtr<IKVXNetworkInformationExchanger> FInfoExchanger;
  TKVXPtr<IKVXNetworkDiagnosis> FNetworkDiagnosis;
  const TKVXPtr<IKVXQoSAwareList> FQoSAwareList;
  const TKVXPtr<IKVXBandwidthManager> FBandwidthManager;
  const TKVXPtr<IKVXMulticastCadencer> FCadencer;
  int32_t FId = 0;
  TKVXUpDownNetworkFlowsInfo FLocalNetInfo;
  TKVXUpDownNetworkFlowsInfo FRemoteNetInfo;
  TKVXNetworkFlowInfo FLocalUpHigh;
  TKVXNetworkFlowInfo FLocalUpNormal;
  int64_t FLastUpHighSequenceNumber = -1;
  int64_t FLastUpNormalSequenceNumber = -1;
  int64_t FLastDownHighSequenceNumber = -1;
  int64_t FLastDownNormalSequenceNumber = -1;
};

}  // namespace kvx
