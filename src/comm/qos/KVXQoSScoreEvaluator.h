#pragma once
// Turns the QoS results (one each 100 ms) into a quality score of the connection, written to
// the log once a minute: per direction 5 for optimal, 3 for medium, 1 for bad, the worst state
// of each 20 s counting. Called on the QoS thread only.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/object/KVXQoSAware.h"

namespace kvx {

class TKVXQoSScoreEvaluator : public TKVXInterfacedObject, public virtual IKVXQoSAware {
 public:
  static constexpr uint32_t CCallsPerSample = 200;  // 20 s of results
  static constexpr uint32_t CCallsPerScore = 600;   // one minute

  // ALogin names the connection in the log line.
  explicit TKVXQoSScoreEvaluator(std::string ALogin);

  void HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                        const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                        int32_t ACurrentDownload) override;

 private:
  void LogMinuteScore();

  const std::string FLogin;
  uint32_t FReceiveCount = 0;
  int32_t FCurrentUpload = 0;
  int32_t FCurrentDownload = 0;
  uint8_t FUWorstStateDuringLastMeasure = 0;
  uint8_t FDWorstStateDuringLastMeasure = 0;
  std::array<uint8_t, 3> FULastMinute{};
  std::array<uint8_t, 3> FDLastMinute{};
  float FUScoresSum = 0;
  float FDScoresSum = 0;
};

}  // namespace kvx
