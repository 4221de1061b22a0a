/*
 * Judges the upload per priority by pairing what was sent with what the peer reports it received,
 * and estimates the upload rate the network accepts. The histories store sent bandwidths keyed by
 * sequence number, and the Set methods store the peer's last report. Diagnose looks up the sent
 * value for each report's sequence number and feeds both values to that priority's comparator,
 * which gives a distance. It then judges the state from the two distances and updates the
 * estimate. JudgeState must run before EstimateAcceptedUpload, because it sets the congestion flag
 * that the estimate reads.
 */
#include "comm/qos/KVXNetworkDiagnosis.h"

#include <cmath>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXNetworkDiagnosis::TKVXNetworkDiagnosis(
    TKVXPtr<IKVXBandwidthHistory> AIdealHighPriorityUploadHistory,
    TKVXPtr<IKVXBandwidthHistory> AIdealNormalPriorityUploadHistory,
    TKVXPtr<IKVXRealTimeCurveComparator> AHighPriorityCurveComparator,
    TKVXPtr<IKVXRealTimeCurveComparator> ANormalPriorityCurveComparator,
    TKVXPtr<IKVXChronometer> ATimeAfterCongestion)
    : FIdealHighPriorityUploadHistory(std::move(AIdealHighPriorityUploadHistory)),
      FIdealNormalPriorityUploadHistory(std::move(AIdealNormalPriorityUploadHistory)),
      FRealTimeHighPriorityCurveComparator(std::move(AHighPriorityCurveComparator)),
      FRealTimeNormalPriorityCurveComparator(std::move(ANormalPriorityCurveComparator)),
      FTimeAfterCongestion(std::move(ATimeAfterCongestion)) {
  KVX_ASSERT(FIdealHighPriorityUploadHistory && FIdealNormalPriorityUploadHistory, "h");
  KVX_ASSERT(FRealTimeHighPriorityCurveComparator && FRealTimeNormalPriorityCurveComparator, "cc");
  KVX_ASSERT(FTimeAfterCongestion, "t");
}

void TKVXNetworkDiagnosis::AddIdealHighPriorityUploadMeasure(int32_t ABandwidth,
                                                             int64_t ASequenceNumber) {
  FIdealHighPriorityUploadHistory->AddNewMeasure(ABandwidth, ASequenceNumber);
}

void TKVXNetworkDiagnosis::AddIdealNormalPriorityUploadMeasure(int32_t ABandwidth,
                                                               int64_t ASequenceNumber) {
  FIdealNormalPriorityUploadHistory->AddNewMeasure(ABandwidth, ASequenceNumber);
}

// The flag only chooses which history receives the batch.
void TKVXNetworkDiagnosis::AddIdealUploadMeasures(bool AHighPriority,
                                                  std::span<const TTimeMeasureData> AMeasures) {
  (AHighPriority ? FIdealHighPriorityUploadHistory : FIdealNormalPriorityUploadHistory)
      ->AddNewMeasures(AMeasures);
}

// These values are only stored; they take effect at the next Diagnose.
void TKVXNetworkDiagnosis::SetLastHighPriorityRemoteDownload(int32_t ABandwidth,
                                                             int64_t ASequenceNumber) {
  FLastHighPriorityRemoteDownloadBandwidth = ABandwidth;
  FLastHighPriorityRemoteDownloadSequenceNumber = ASequenceNumber;
}

void TKVXNetworkDiagnosis::SetLastNormalPriorityRemoteDownload(int32_t ABandwidth,
                                                               int64_t ASequenceNumber) {
  FLastNormalPriorityRemoteDownloadBandwidth = ABandwidth;
  FLastNormalPriorityRemoteSequenceNumber = ASequenceNumber;
}

void TKVXNetworkDiagnosis::CompareLastReport(IKVXBandwidthHistory& AHistory,
                                             IKVXRealTimeCurveComparator& AComparator,
                                             int32_t ARemoteBandwidth,
                                             int64_t ARemoteSequenceNumber, int32_t& ADistance) {
  const int32_t sent =
      AHistory.FindCorrespondingBandwidthMeasureAndRemoveMeasureOlderThan(ARemoteSequenceNumber);
  // When no sent measure matches (-1), the comparator is not fed and the previous distance stays.
  if (sent == -1) return;
  AComparator.AddValues(sent, ARemoteBandwidth);
  ADistance = AComparator.CalcDistanceBetweenCurve();
}

TNetworkState TKVXNetworkDiagnosis::JudgeState() {
  const int32_t high = FLastDistanceBetweenHighPriorityCurve;
  // A high-priority distance below -25 is a serious congestion, and that alone makes the state
  // bad.
  FSeriousCongestion = high < CCongestionDistance;
  if (FSeriousCongestion) return nsBad;
  // Between -25 and 25 the state is optimal, unless normal priority is behind by more than 50,
  // which gives medium.
  if (high <= CCatchUpDistance)
    return FLastDistanceBetweenNormalPriorityCurve < CNormalLateDistance ? nsMedium : nsOptimal;
  // Ahead: the backlog of a recent congestion draining.
  const bool recent = !FTimeAfterCongestion->IsStopped() &&
                      FTimeAfterCongestion->GetElapsedTime() < CBadAfterCongestionMs;
  return recent ? nsBad : nsOptimal;
}

void TKVXNetworkDiagnosis::EstimateAcceptedUpload() {
  if (FSeriousCongestion) {
    // Each congestion resets the estimate to the sum of the peer's last two download reports and
    // restarts the growth.
    FTotalAddedBandwidth = 0;
    FTimeAfterCongestion->Start();
    FMaxEstimatedAcceptedUploadOfLastCongestion =
        uint32_t(FLastHighPriorityRemoteDownloadBandwidth) +
        uint32_t(FLastNormalPriorityRemoteDownloadBandwidth);
  } else if (!FTimeAfterCongestion->IsStopped()) {
    const int64_t elapsed = FTimeAfterCongestion->GetElapsedTime();
    if (elapsed < CGrowthDurationMs) {
      // Example: 10000 ms after the congestion, exp(0.7) * 1024 = 2062.08, so 2062 is added; at 0
      // ms the addition is 1024. Each value replaces the previous one instead of adding to it.
      const auto growth =
          uint64_t(std::trunc(std::exp(double(elapsed) * CGrowthRatePerMs) * CGrowthScale));
      // A growth that would reach CNoLimit leaves the previous addition in place, and after
      // CGrowthDurationMs the last addition stays fixed.
      if (uint64_t(FMaxEstimatedAcceptedUploadOfLastCongestion) + growth < CNoLimit)
        FTotalAddedBandwidth = uint32_t(growth);
    }
  }
  // Until the first congestion this stays CNoLimit + 0, meaning no limit.
  FMaxEstimatedAcceptedUpload = FMaxEstimatedAcceptedUploadOfLastCongestion + FTotalAddedBandwidth;
}

TNetworkState TKVXNetworkDiagnosis::Diagnose() {
  CompareLastReport(*FIdealHighPriorityUploadHistory, *FRealTimeHighPriorityCurveComparator,
                    FLastHighPriorityRemoteDownloadBandwidth,
                    FLastHighPriorityRemoteDownloadSequenceNumber,
                    FLastDistanceBetweenHighPriorityCurve);
  CompareLastReport(*FIdealNormalPriorityUploadHistory, *FRealTimeNormalPriorityCurveComparator,
                    FLastNormalPriorityRemoteDownloadBandwidth,
                    FLastNormalPriorityRemoteSequenceNumber,
                    FLastDistanceBetweenNormalPriorityCurve);
  FCurrentNetworkState = JudgeState();
  EstimateAcceptedUpload();
  return FCurrentNetworkState;
}

}  // namespace kvx
