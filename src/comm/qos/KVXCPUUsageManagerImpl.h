#pragma once
// The CPU usage manager: from the last usages it raises the limit one level when the processor
// stays saturated and lowers it when it has calmed down, with pauses between changes, and tells
// every limiter each new level. Main thread.

#include <deque>

#include "comm/qos/KVXCPUManager.h"
#include "comm/qos/KVXCPUUsageManager.h"
#include "foundation/containers/KVXInterfaceList.h"

namespace kvx {

class TKVXCPUUsageManager : public TKVXInterfacedObject,
                            public virtual IKVXCPUAware,
                            public virtual IKVXCPUUsageManager {
 public:
  static constexpr size_t CShortHistory = 3;
  static constexpr size_t CLongHistory = 20;
  static constexpr double CRaiseUsage = 98;  // short mean at least
  static constexpr double CLowerUsage = 90;  // both means at most
  static constexpr int CSampleMs = 1000;
  static constexpr int CPauseMs = 3000;               // after any change, before a raise
  static constexpr int CLowerAfterRaiseMs = 15000;    // before lowering after a raise
  static constexpr int CLowerAfterTopRaiseMs = 5000;  // the same from the top level
  static constexpr int CLimitersForTopLevel = 8;      // the top level needs more than these

  TKVXCPUUsageManager();

  void HandleCpuResults(const TKVXCPUStatus& ACPUStatus) override;
  void Add(const TKVXPtr<IKVXCPUUsageLimiter>& ALimiter) override;
  void Remove(const TKVXPtr<IKVXCPUUsageLimiter>& ALimiter) override;
  KVXCPUUsageLimit GetMinCPUUsageLimit() override { return FMinCPUUsageLimit; }
  void SetMinCPUUsageLimit(KVXCPUUsageLimit ALevel) override { FMinCPUUsageLimit = ALevel; }
  void SetQosCPU(bool AQosCPU) override { FQosCPU = AQosCPU; }

  KVXCPUUsageLimit GetCurCPUUsageLimit() const { return FCurCPUUsageLimit; }

 private:
  void Decide();

  bool FQosCPU = true;
  const TKVXPtr<IKVXInterfaceList> FCPUUsageLimiterList;
  KVXCPUUsageLimit FCurCPUUsageLimit = KVXCPUUsageLimit::cuNoLimit;
  KVXCPUUsageLimit FMinCPUUsageLimit = KVXCPUUsageLimit::cuNoLimit;
  std::deque<double> FCpuHistory;  // newest first
  double FCpuAverageShort = -1.0;
  double FCpuAverageLong = -1.0;
  int FLimitMoreCountdownMs = CPauseMs;
  int FLimitLessCountdownMs = CPauseMs;
};

}  // namespace kvx
