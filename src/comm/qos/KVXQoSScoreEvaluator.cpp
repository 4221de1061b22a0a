/*
 * Turns the QoS results into a score per direction for each minute, plus the running average of
 * all minutes, and writes both to the log. Every 200th call stores the worst state seen since the
 * last sample into one of three slots, and every 600th call from the 600th on turns the three
 * slots into the minute's score.
 */
#include "comm/qos/KVXQoSScoreEvaluator.h"

#include <algorithm>

#include "comm/qos/KVXQosNetworkInfo.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

float MinuteScore(std::array<uint8_t, 3>& ASlots) {
  float sum = 0;
  for (auto& state : ASlots) {
    // States are 0 for optimal to 2 for bad, so slots {0, 1, 2} score (5 + 3 + 1) / 3 = 3.
    sum += 5.0f - 2.0f * float(std::min<uint8_t>(state, nsBad));
    // Slots start the next minute as optimal.
    state = nsOptimal;
  }
  return sum / float(ASlots.size());
}

}  // namespace

TKVXQoSScoreEvaluator::TKVXQoSScoreEvaluator(std::string ALogin) : FLogin(std::move(ALogin)) {}

void TKVXQoSScoreEvaluator::HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                                             const TKVXNetworkFlowAnalysis& ADownload,
                                             int32_t ACurrentUpload, int32_t ACurrentDownload) {
  FCurrentUpload = ACurrentUpload;
  FCurrentDownload = ACurrentDownload;
  // The larger state is the worse one, so the worst of the 200 calls is kept.
  FUWorstStateDuringLastMeasure = std::max(FUWorstStateDuringLastMeasure, AUpload.State);
  FDWorstStateDuringLastMeasure = std::max(FDWorstStateDuringLastMeasure, ADownload.State);
  if (FReceiveCount % CCallsPerSample == 0) {
    // Calls 0, 200 and 400 fill slots 0, 1 and 2; call 600 overwrites slot 0 just before the first
    // score is logged.
    const size_t slot = (FReceiveCount / CCallsPerSample) % FULastMinute.size();
    FULastMinute[slot] = FUWorstStateDuringLastMeasure;
    FDLastMinute[slot] = FDWorstStateDuringLastMeasure;
    FUWorstStateDuringLastMeasure = nsOptimal;
    FDWorstStateDuringLastMeasure = nsOptimal;
  }
  if (FReceiveCount >= CCallsPerScore && FReceiveCount % CCallsPerScore == 0) LogMinuteScore();
  ++FReceiveCount;
}

void TKVXQoSScoreEvaluator::LogMinuteScore() {
  const float upScore = MinuteScore(FULastMinute);
  const float dlScore = MinuteScore(FDLastMinute);
  FUScoresSum += upScore;
  FDScoresSum += dlScore;
  // At call 1200 this is 2, so the running score averages both minutes.
  const auto minutes = float(FReceiveCount / CCallsPerScore);
  UtilsLogInfo(this, "QoS connection=[%s] upScore=[%f] dlScore=[%f] gUpScore=[%f] gDlScore=[%f]",
               FLogin, upScore, dlScore, FUScoresSum / minutes, FDScoresSum / minutes);
}

}  // namespace kvx
