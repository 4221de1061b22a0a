#pragma once
// Judges the upload from what was sent and what the peer says it received, per priority, and
// estimates the upload rate the network accepts: after a congestion it falls to what the peer
// received, then grows back exponentially for two minutes. Used under the QoS manager's lock.

#include <cstdint>
#include <span>

#include "comm/qos/KVXBandwidthHistory.h"
#include "comm/qos/KVXQosNetworkInfo.h"
#include "comm/qos/KVXRealTimeCurveComparator.h"
#include "foundation/timers/KVXChronometer.h"

namespace kvx {

class IKVXNetworkDiagnosis : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0B8C5E34-7A1D-4C92-9E6F-3D2A1B4C5E73}");
  virtual void AddIdealHighPriorityUploadMeasure(int32_t ABandwidth, int64_t ASequenceNumber) = 0;
  virtual void AddIdealNormalPriorityUploadMeasure(int32_t ABandwidth, int64_t ASequenceNumber) = 0;
  // Several measures of one priority in a row: (sequence number, bandwidth) each.
  virtual void AddIdealUploadMeasures(bool AHighPriority,
                                      std::span<const TTimeMeasureData> AMeasures) = 0;
  virtual void SetLastHighPriorityRemoteDownload(int32_t ABandwidth, int64_t ASequenceNumber) = 0;
  virtual void SetLastNormalPriorityRemoteDownload(int32_t ABandwidth, int64_t ASequenceNumber) = 0;
  virtual TNetworkState Diagnose() = 0;
  virtual uint32_t GetMaxEstimatedAcceptedUpload() = 0;
};

class TKVXNetworkDiagnosis : public TKVXInterfacedObject, public virtual IKVXNetworkDiagnosis {
 public:
  static constexpr uint32_t CNoLimit = 2147483647;
  static constexpr int32_t CCongestionDistance = -25;  // high priority behind by 25 %
  static constexpr int32_t CCatchUpDistance = 25;      // high priority ahead after a congestion
  static constexpr int32_t CNormalLateDistance = -50;  // normal priority behind by 50 %
  static constexpr int64_t CBadAfterCongestionMs = 5000;
  static constexpr int64_t CGrowthDurationMs = 120000;
  static constexpr double CGrowthRatePerMs = 0.00007;
  static constexpr double CGrowthScale = 1024;

  // Every collaborator is required; ATimeAfterCongestion is stopped until the first congestion.
  TKVXNetworkDiagnosis(TKVXPtr<IKVXBandwidthHistory> AIdealHighPriorityUploadHistory,
                       TKVXPtr<IKVXBandwidthHistory> AIdealNormalPriorityUploadHistory,
                       TKVXPtr<IKVXRealTimeCurveComparator> AHighPriorityCurveComparator,
                       TKVXPtr<IKVXRealTimeCurveComparator> ANormalPriorityCurveComparator,
                       TKVXPtr<IKVXChronometer> ATimeAfterCongestion);

  void AddIdealHighPriorityUploadMeasure(int32_t ABandwidth, int64_t ASequenceNumber) override;
  void AddIdealNormalPriorityUploadMeasure(int32_t ABandwidth, int64_t ASequenceNumber) override;
  void AddIdealUploadMeasures(bool AHighPriority,
                              std::span<const TTimeMeasureData> AMeasures) override;
  void SetLastHighPriorityRemoteDownload(int32_t ABandwidth, int64_t ASequenceNumber) override;
  void SetLastNormalPriorityRemoteDownload(int32_t ABandwidth, int64_t ASequenceNumber) override;
  TNetworkState Diagnose() override;
  uint32_t GetMaxEstimatedAcceptedUpload() override { return FMaxEstimatedAcceptedUpload; }

 private:
  void CompareLastReport(IKVXBandwidthHistory& AHistory, IKVXRealTimeCurveComparator& AComparator,
                         int32_t ARemoteBandwidth, int64_t ARemoteSequenceNumber,
                         int32_t& ADistance);
  TNetworkState JudgeState();
  void EstimateAcceptedUpload();

  const TKVXPtr<IKVXBandwidthHistory> FIdealHighPriorityUploadHistory;
  const TKVXPtr<IKVXBandwidthHistory> FIdealNormalPriorityUploadHistory;
  const TKVXPtr<IKVXRealTimeCurveComparator> FRealTimeHighPriorityCurveComparator;
  const TKVXPtr<IKVXRealTimeCurveComparator> FRealTimeNormalPriorityCurveComparator;
  const TKVXPtr<IKVXChronometer> FTimeAfterCongestion;
  uint32_t FMaxEstimatedAcceptedUpload = CNoLimit;
  uint32_t FMaxEstimatedAcceptedUploadOfLastCongestion = CNoLimit;
  uint32_t FTotalAddedBandwidth = 0;
  int32_t FLastHighPriorityRemoteDownloadBandwidth = 0;
  int64_t FLastHighPriorityRemoteDownloadSequenceNumber = 0;
  int32_t FLastNormalPriorityRemoteDownloadBandwidth = 0;
  int64_t FLastNormalPriorityRemoteSequenceNumber = 0;
  int32_t FLastDistanceBetweenHighPriorityCurve = 0;
  int32_t FLastDistanceBetweenNormalPriorityCurve = 0;
  bool FSeriousCongestion = false;
  TNetworkState FCurrentNetworkState = nsOptimal;
};

}  // namespace kvx
