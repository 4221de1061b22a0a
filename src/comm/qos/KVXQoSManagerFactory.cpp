/*
 * Builds a QoS manager from fresh estimators, a network diagnosis, a listener list, a bandwidth
 * manager and a report exchanger. Every manager and exchanger shares the one multicast cadencer
 * that the factory starts on construction and asks to terminate on destruction. The manager and
 * the exchanger refer to each other: the exchanger is among the manager's parts, and the finished
 * manager is then set as the exchanger's receiver of the peer's reports.
 */
#include "comm/qos/KVXQoSManagerFactory.h"

#include "comm/qos/KVXBandwidthManagerImpl.h"
#include "comm/qos/KVXCommNetworkInformationExchanger.h"
#include "comm/qos/KVXQoSAwareListImpl.h"
#include "comm/qos/KVXQoSManagerImpl.h"
#include "comm/qos/KVXQoSScoreEvaluator.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

namespace {

TKVXPtr<IKVXMulticastCadencerController> Controller(const TKVXPtr<IKVXMulticastCadencer>& A) {
  return Supports<IKVXMulticastCadencerController>(A);
}

}  // namespace

TKVXQoSManagerFactory::TKVXQoSManagerFactory(TKVXPtr<TSchedulerThread> AScheduler)
    : FClock((AScheduler ? AScheduler : GetSchedulerThread())->Clock()),
      FMulticastCadencer(NewMulticastCadencer(NewCadencer(std::move(AScheduler)))) {
  Controller(FMulticastCadencer)->Start(CTickMs);
}

TKVXQoSManagerFactory::~TKVXQoSManagerFactory() {
  Controller(FMulticastCadencer)->AskToTerminate();
}

TKVXPtr<IKVXNetworkMonitor> TKVXQoSManagerFactory::CreateQoSManager(
    const TKVXPtr<IKVXCommEndPointFactory>& ACommEndPointFactory, bool AServerSide,
    const std::string& ALogin) {
  KVX_ASSERT(ACommEndPointFactory, "epf");
  const auto exchanger = MakeKVX<TKVXCommNetworkInformationExchanger>(
      ACommEndPointFactory, AServerSide, CReportIntervalMs, NewChronometer(FClock),
      NewChronometer(FClock), FMulticastCadencer);

  // Each flow gets its own estimator over a 5000 ms window, so the four flows' message lengths
  // never mix.
  auto estimator = [this] {
    auto e = MakeKVX<TKVXRealTimeBandwidthEstimator>(NewChronometer(FClock));
    e->SetIntervalTime(CEstimatorWindowMs);
    return TKVXPtr<IKVXBandwidthEstimator>(e);
  };
  TKVXQoSManagerParts parts;
  parts.IdealUploadHighPriority = estimator();
  parts.IdealUploadNormalPriority = estimator();
  parts.DownloadHighPriority = estimator();
  parts.DownloadNormalPriority = estimator();
  const auto bandwidthManager = MakeKVX<TKVXBandwidthManager>();
  parts.NetworkDiagnosis = MakeKVX<TKVXNetworkDiagnosis>(
      MakeKVX<TKVXBandwidthHistory>(), MakeKVX<TKVXBandwidthHistory>(),
      MakeKVX<TKVXRealTimeCurveComparator>(CComparedPoints),
      MakeKVX<TKVXRealTimeCurveComparator>(CComparedPoints), NewChronometer(FClock));
  parts.QoSAwareList = MakeKVX<TKVXQoSAwareList>();
  parts.InfoExchanger = exchanger;
  parts.BandwidthManager = bandwidthManager;
  parts.Cadencer = FMulticastCadencer;
  parts.Clock = FClock;
  // Kept aside because parts is moved into the manager on the next line.
  const auto qosAwareList = parts.QoSAwareList;
  const auto manager = MakeKVX<TKVXQoSManager>(std::move(parts));
  // Set only after the manager exists, since the manager itself needs the exchanger among its
  // parts.
  exchanger->InitRemoteNetworkInfoReceiver(manager);

  // The list tells listeners in the order they were added, so the bandwidth manager gets each
  // result before the score evaluator.
  qosAwareList->Add(TKVXPtr<IKVXQoSAware>(bandwidthManager));
  qosAwareList->Add(TKVXPtr<IKVXQoSAware>(MakeKVX<TKVXQoSScoreEvaluator>(ALogin)));
  return manager;
}

}  // namespace kvx
