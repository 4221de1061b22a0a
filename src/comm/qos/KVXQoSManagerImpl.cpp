#include "comm/qos/KVXQoSManagerImpl.h"

#include <cmath>
#include <limits>

#include <fmt/printf.h>

#include "comm/message/KVXCommMsgFormatImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

int32_t SumOfRates(int32_t A, int32_t B) {
  return int32_t(std::min<int64_t>(int64_t(A) + B, std::numeric_limits<int32_t>::max()));
}

}  // namespace

TKVXQoSManager::TKVXQoSManager(TKVXQoSManagerParts AParts)
    : FIdealUploadHighPriorityBandwidthEstimator(std::move(AParts.IdealUploadHighPriority)),
      FIdealUploadNormalPriorityBandwidthEstimator(std::move(AParts.IdealUploadNormalPriority)),
      FDownloadHighPriorityBandwidthEstimator(std::move(AParts.DownloadHighPriority)),
      FDownloadNormalPriorityBandwidthEstimator(std::move(AParts.DownloadNormalPriority)),
      FInfoExchanger(std::move(AParts.InfoExchanger)),
      FNetworkDiagnosis(std::move(AParts.NetworkDiagnosis)),
      FQoSAwareList(std::move(AParts.QoSAwareList)),
      FBandwidthManager(std::move(AParts.BandwidthManager)),
      FCadencer(std::move(AParts.Cadencer)) {
  KVX_ASSERT(FIdealUploadHighPriorityBandwidthEstimator, "uhe");
  KVX_ASSERT(FIdealUploadNormalPriorityBandwidthEstimator, "une");
  KVX_ASSERT(FDownloadHighPriorityBandwidthEstimator, "dhe");
  KVX_ASSERT(FDownloadNormalPriorityBandwidthEstimator, "dne");
  KVX_ASSERT(FInfoExchanger, "nie");
  KVX_ASSERT(FNetworkDiagnosis, "nd");
  KVX_ASSERT(FQoSAwareList, "qal");
  KVX_ASSERT(FBandwidthManager, "bwm");
  KVX_ASSERT(FCadencer, "c");
  FCadencer->AddListener(TKVXPtr<IKVXCadencerEvent>(this));
}

bool TKVXQoSManager::ReadHeader(std::span<const uint8_t> AMsg, bool& AHighPriority,
                                uint32_t& ASequenceNumber) {
  TKVXMsgPriority priority = TKVXMsgPriority::mpNormal;
  bool reliable = false;
  if (!TKVXCommMsgParser::IsCommMsg(AMsg, priority, reliable)) return false;
  if (AMsg.size() <= size_t(CommMsgLayout::CSourceOffset)) {
    UtilsLogWarning(this, "TKVXQoSManager: comm message too short for a sequence number, %s",
                    CommBytesDigest(AMsg));
    return false;
  }
  AHighPriority = priority == TKVXMsgPriority::mpHigh;
  ASequenceNumber = TKVXCommMsgParser::ExtractSequenceNumber(AMsg);
  return true;
}

void TKVXQoSManager::HandlePushMsgInQueue(std::span<const uint8_t> AMsg) {
  bool high = false;
  uint32_t sequenceNumber = 0;
  if (!ReadHeader(AMsg, high, sequenceNumber)) return;
  std::lock_guard lock(FLock);
  if (!FNetworkDiagnosis) return;
  auto& estimator = high ? FIdealUploadHighPriorityBandwidthEstimator
                         : FIdealUploadNormalPriorityBandwidthEstimator;
  auto& flow = high ? FLocalUpHigh : FLocalUpNormal;
  flow.SequenceNumber = sequenceNumber;
  estimator->AddMsgLength(int32_t(AMsg.size()));
  flow.Bandwidth = estimator->GetEstimatedBandWidth();
  if (high) {
    FLastUpHighSequenceNumber = sequenceNumber;
    FNetworkDiagnosis->AddIdealHighPriorityUploadMeasure(flow.Bandwidth, sequenceNumber);
  } else {
    FLastUpNormalSequenceNumber = sequenceNumber;
    FNetworkDiagnosis->AddIdealNormalPriorityUploadMeasure(flow.Bandwidth, sequenceNumber);
  }
}

void TKVXQoSManager::HandleReceiveMsg(std::span<const uint8_t> AMsg) {
  bool high = false;
  uint32_t sequenceNumber = 0;
  if (!ReadHeader(AMsg, high, sequenceNumber)) return;
  std::lock_guard lock(FLock);
  if (!FNetworkDiagnosis) return;
  auto& estimator =
      high ? FDownloadHighPriorityBandwidthEstimator : FDownloadNormalPriorityBandwidthEstimator;
  auto& flow = high ? FLocalNetInfo.DownloadHigh : FLocalNetInfo.DownloadNormal;
  flow.SequenceNumber = sequenceNumber;
  estimator->AddMsgLength(int32_t(AMsg.size()));
  flow.Bandwidth = estimator->GetEstimatedBandWidth();
  (high ? FLastDownHighSequenceNumber : FLastDownNormalSequenceNumber) = sequenceNumber;
}

void TKVXQoSManager::SetID(int32_t AId) {
  TKVXPtr<IKVXNetworkInformationExchanger> exchanger;
  {
    std::lock_guard lock(FLock);
    FId = AId;
    exchanger = FInfoExchanger;
  }
  if (exchanger) exchanger->SetOwnerID(AId);
}

int32_t TKVXQoSManager::GetID() {
  std::lock_guard lock(FLock);
  return FId;
}

void TKVXQoSManager::ReceiveNetworkInfo(const TKVXUpDownNetworkFlowsInfo& ARemoteInfo) {
  std::lock_guard lock(FLock);
  if (FId == 0 || !FNetworkDiagnosis) return;
  FRemoteNetInfo = ARemoteInfo;
  FNetworkDiagnosis->SetLastHighPriorityRemoteDownload(ARemoteInfo.DownloadHigh.Bandwidth,
                                                       ARemoteInfo.DownloadHigh.SequenceNumber);
  FNetworkDiagnosis->SetLastNormalPriorityRemoteDownload(ARemoteInfo.DownloadNormal.Bandwidth,
                                                         ARemoteInfo.DownloadNormal.SequenceNumber);
}

void TKVXQoSManager::CadencerEvent() {
  try {
    Analyse();
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "Exception during analyse network of QoS %d: %s", GetID(), e.what());
  }
}

void TKVXQoSManager::CheckSequenceNumbers(const char* APriority, uint32_t ALocalUp,
                                          uint32_t ARemoteDown) {
  if (ARemoteDown > ALocalUp)
    throw EKVXQoSErrorException(
        fmt::sprintf("ID=%d --> Serious error in %s priority msg measure LocalUp:%d RemoteDown:%d",
                     FId, APriority, uint64_t(ALocalUp), uint64_t(ARemoteDown)));
}

void TKVXQoSManager::Analyse() {
  TKVXUpDownNetworkFlowsInfo local;
  TKVXNetworkFlowAnalysis download;
  int32_t currentUpload = 0, currentDownload = 0;
  TKVXPtr<IKVXNetworkInformationExchanger> exchanger;
  {
    std::lock_guard lock(FLock);
    CheckSequenceNumbers("high", FLocalUpHigh.SequenceNumber,
                         FRemoteNetInfo.DownloadHigh.SequenceNumber);
    CheckSequenceNumbers("normal", FLocalUpNormal.SequenceNumber,
                         FRemoteNetInfo.DownloadNormal.SequenceNumber);
    if (FId == 0 || !FNetworkDiagnosis) return;
    FLocalNetInfo.Upload.State = FNetworkDiagnosis->Diagnose();
    FLocalNetInfo.Upload.Max = uint32_t(std::trunc(
        double(FNetworkDiagnosis->GetMaxEstimatedAcceptedUpload()) * CReportedUploadShare));
    currentUpload = SumOfRates(FLocalUpHigh.Bandwidth, FLocalUpNormal.Bandwidth);
    currentDownload =
        SumOfRates(FLocalNetInfo.DownloadHigh.Bandwidth, FLocalNetInfo.DownloadNormal.Bandwidth);
    local = FLocalNetInfo;
    download = FRemoteNetInfo.Upload;
    exchanger = FInfoExchanger;
  }
  FQoSAwareList->NotifyAll(local.Upload, download, currentUpload, currentDownload);
  if (exchanger) exchanger->SendNetworkInfo(local);
}

void TKVXQoSManager::Finalize() {
  TKVXPtr<IKVXNetworkInformationExchanger> exchanger;
  {
    std::lock_guard lock(FLock);
    FCadencer->RemoveListener(TKVXPtr<IKVXCadencerEvent>(this));
    FIdealUploadHighPriorityBandwidthEstimator = nullptr;
    FIdealUploadNormalPriorityBandwidthEstimator = nullptr;
    FDownloadHighPriorityBandwidthEstimator = nullptr;
    FDownloadNormalPriorityBandwidthEstimator = nullptr;
    FNetworkDiagnosis = nullptr;
    exchanger = std::move(FInfoExchanger);
  }
  FinalizeIntf(exchanger);
  FQoSAwareList->Clear();
  TFinalizableInterfacedObject::Finalize();
}

void TKVXQoSManager::Add(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer,
                         TKVXBandwidthDirection AType) {
  FBandwidthManager->Add(ABwConsumer, AType);
}

void TKVXQoSManager::Remove(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer) {
  FBandwidthManager->Remove(ABwConsumer);
}

uint32_t TKVXQoSManager::GetMaxBw(TKVXBandwidthDirection AType) {
  return FBandwidthManager->GetMaxBw(AType);
}

void TKVXQoSManager::SetMaxBw(TKVXBandwidthDirection AType, uint32_t ABw) {
  FBandwidthManager->SetMaxBw(AType, ABw);
}

void TKVXQoSManager::Add(const TKVXPtr<IKVXQoSAware>& AItem) { FQoSAwareList->Add(AItem); }

void TKVXQoSManager::Remove(const TKVXPtr<IKVXQoSAware>& AItem) { FQoSAwareList->Remove(AItem); }

void TKVXQoSManager::Clear() { FQoSAwareList->Clear(); }

void TKVXQoSManager::NotifyAll(const TKVXNetworkFlowAnalysis& AUpload,
                               const TKVXNetworkFlowAnalysis& ADownload, int32_t ACurrentUpload,
                               int32_t ACurrentDownload) {
  FQoSAwareList->NotifyAll(AUpload, ADownload, ACurrentUpload, ACurrentDownload);
}

}  // namespace kvx
