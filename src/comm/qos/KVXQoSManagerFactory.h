#pragma once
// Puts QoS managers together. One factory per communicator: its 100 ms multicast cadencer drives
// every manager and exchanger it made, and stops with the factory. Any thread.

#include "comm/qos/KVXQoSManager.h"
#include "foundation/timers/KVXCadencer.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

class TKVXQoSManagerFactory : public TKVXInterfacedObject, public virtual IKVXQoSManagerFactory {
 public:
  static constexpr uint32_t CTickMs = 100;
  static constexpr uint32_t CReportIntervalMs = 400;
  static constexpr uint32_t CEstimatorWindowMs = 5000;
  static constexpr int CComparedPoints = 5;

  // AScheduler: nullptr for the process's; its clock times the chronometers too.
  explicit TKVXQoSManagerFactory(TKVXPtr<TSchedulerThread> AScheduler = nullptr);
  ~TKVXQoSManagerFactory() override;

  // Assertion "epf" without an end-point factory.
  TKVXPtr<IKVXNetworkMonitor> CreateQoSManager(
      const TKVXPtr<IKVXCommEndPointFactory>& ACommEndPointFactory, bool AServerSide,
      const std::string& ALogin) override;

 private:
  const TKVXPtr<IKVXClock> FClock;
  const TKVXPtr<IKVXMulticastCadencer> FMulticastCadencer;
};

}  // namespace kvx
