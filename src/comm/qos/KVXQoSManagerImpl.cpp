/*
 * Measures the four message flows, feeds the upload measures and the peer's download reports to
 * the network diagnosis, and on each cadencer tick judges the upload, tells the listeners and
 * sends the local report. Sent and received comm messages become per-thread batches in the shards,
 * which reach the estimators under FLock when their thread's next millisecond begins or when
 * Analyse flushes them. Finalize nulls the diagnosis and estimators, and every path that uses them
 * checks FNetworkDiagnosis under FLock first, so work after Finalize stops there.
 */
#include "comm/qos/KVXQoSManagerImpl.h"

#include <atomic>
#include <cmath>
#include <limits>

#include <fmt/printf.h>

#include "comm/message/KVXCommMsgFormatImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

int32_t SumOfRates(int32_t A, int32_t B) {
  // Widened to 64 bits and capped, so two large rates never overflow: 2000000000 + 500000000 gives
  // 2147483647.
  return int32_t(std::min<int64_t>(int64_t(A) + B, std::numeric_limits<int32_t>::max()));
}

// Indexes into FShards' batches and into Apply's per-flow tables; the four must match that order.
constexpr size_t CUploadHigh = 0, CUploadNormal = 1, CDownloadHigh = 2, CDownloadNormal = 3;

// The calling thread's shard of every manager: threads take slots in turn.
size_t QoSShardSlot() {
  static std::atomic<uint32_t> next{0};
  // Each thread takes the next number once; Measure takes it modulo CShards, so a ninth thread
  // shares shard 0 with the first.
  thread_local const uint32_t slot = next.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

// Sequence numbers wrap: the later of two is the one less than half the range ahead.
bool IsLaterSequence(uint32_t ASequence, uint32_t AThan) { return int32_t(ASequence - AThan) > 0; }

}  // namespace

TKVXQoSManager::TKVXQoSManager(TKVXQoSManagerParts AParts)
    : FClock(AParts.Clock ? std::move(AParts.Clock) : GlobalSystemClock()),
      FIdealUploadHighPriorityBandwidthEstimator(std::move(AParts.IdealUploadHighPriority)),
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
  // Messages no longer than CSourceOffset are rejected before the sequence number is extracted
  // from them.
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
  // The message's full size is its length, for the upload flow of its priority.
  Measure(high ? CUploadHigh : CUploadNormal, int32_t(AMsg.size()), sequenceNumber);
}

void TKVXQoSManager::HandleReceiveMsg(std::span<const uint8_t> AMsg) {
  bool high = false;
  uint32_t sequenceNumber = 0;
  if (!ReadHeader(AMsg, high, sequenceNumber)) return;
  Measure(high ? CDownloadHigh : CDownloadNormal, int32_t(AMsg.size()), sequenceNumber);
}

void TKVXQoSManager::Measure(size_t AFlow, int32_t ALength, uint32_t ASequenceNumber) {
  // Only the shard lock is taken here; it is released before FLock is taken, so the two are never
  // held together.
  TShard& shard = FShards[QoSShardSlot() % CShards];
  TBatches waiting;
  {
    const uint32_t tick = FClock->TickCount();
    std::lock_guard lock(shard.Lock);
    // A later measure in the same millisecond only waits in the shard, keeping FLock out of the
    // layers' busy paths.
    if (shard.Open && shard.Tick == tick) {
      shard.Batches[AFlow].Lengths.push_back(ALength);
      shard.Batches[AFlow].Sequences.push_back(ASequenceNumber);
      return;
    }
    // The first measure of a millisecond is made now, with what waited behind the last one.
    std::swap(waiting, shard.Batches);
    shard.Open = true;
    shard.Tick = tick;
  }
  std::lock_guard lock(FLock);
  if (!FNetworkDiagnosis) return;
  // The waiting batches go first, so each estimator sees the lengths in the order this thread
  // measured them.
  for (size_t flow = 0; flow < CFlows; ++flow) Apply(flow, waiting[flow]);
  TBatch one;
  one.Lengths.push_back(ALength);
  one.Sequences.push_back(ASequenceNumber);
  Apply(AFlow, one);
}

void TKVXQoSManager::Apply(size_t AFlow, const TBatch& ABatch) {
  if (ABatch.Lengths.empty()) return;
  const bool upload = AFlow == CUploadHigh || AFlow == CUploadNormal;
  const bool high = AFlow == CUploadHigh || AFlow == CDownloadHigh;
  const TKVXPtr<IKVXBandwidthEstimator>* const estimators[CFlows] = {
      &FIdealUploadHighPriorityBandwidthEstimator, &FIdealUploadNormalPriorityBandwidthEstimator,
      &FDownloadHighPriorityBandwidthEstimator, &FDownloadNormalPriorityBandwidthEstimator};
  TKVXNetworkFlowInfo* const flows[CFlows] = {
      &FLocalUpHigh, &FLocalUpNormal, &FLocalNetInfo.DownloadHigh, &FLocalNetInfo.DownloadNormal};
  int64_t* const last[CFlows] = {&FLastUpHighSequenceNumber, &FLastUpNormalSequenceNumber,
                                 &FLastDownHighSequenceNumber, &FLastDownNormalSequenceNumber};
  // The estimator writes one estimate per length; the flow keeps the last as its current
  // bandwidth.
  std::vector<int32_t> estimates(ABatch.Lengths.size());
  (*estimators[AFlow])->AddMsgLengths(ABatch.Lengths, estimates);
  TKVXNetworkFlowInfo& flow = *flows[AFlow];
  flow.Bandwidth = estimates.back();
  // Threads measure in turn, not in sending order: the flow keeps the latest sequence number.
  const uint32_t newest = ABatch.Sequences.back();
  // A negative last number means nothing was measured on this flow yet, so the first batch is
  // always taken.
  if (*last[AFlow] < 0 || IsLaterSequence(newest, flow.SequenceNumber)) {
    flow.SequenceNumber = newest;
    *last[AFlow] = newest;
  }
  // Only the upload flows feed the diagnosis, each message paired with its sequence number and the
  // estimate at that message.
  if (!upload) return;
  std::vector<TTimeMeasureData> measures(ABatch.Lengths.size());
  for (size_t i = 0; i < measures.size(); ++i)
    measures[i] = {int64_t(ABatch.Sequences[i]), estimates[i]};
  FNetworkDiagnosis->AddIdealUploadMeasures(high, measures);
}

void TKVXQoSManager::FlushShards() {
  for (TShard& shard : FShards) {
    TBatches waiting;
    {
      std::lock_guard lock(shard.Lock);
      // A shard that is not open has nothing waiting; closing it makes the next measure on it
      // apply at once.
      if (!shard.Open) continue;
      std::swap(waiting, shard.Batches);
      shard.Open = false;
    }
    std::lock_guard lock(FLock);
    if (!FNetworkDiagnosis) return;
    for (size_t flow = 0; flow < CFlows; ++flow) Apply(flow, waiting[flow]);
  }
}

void TKVXQoSManager::SetID(int32_t AId) {
  TKVXPtr<IKVXNetworkInformationExchanger> exchanger;
  {
    std::lock_guard lock(FLock);
    FId = AId;
    exchanger = FInfoExchanger;
  }
  // Passed on outside FLock, since the exchanger may call back into the manager.
  if (exchanger) exchanger->SetOwnerID(AId);
}

int32_t TKVXQoSManager::GetID() {
  std::lock_guard lock(FLock);
  return FId;
}

void TKVXQoSManager::ReceiveNetworkInfo(const TKVXUpDownNetworkFlowsInfo& ARemoteInfo) {
  std::lock_guard lock(FLock);
  // Peer reports are dropped until SetID gives a nonzero id, and after Finalize.
  if (FId == 0 || !FNetworkDiagnosis) return;
  FRemoteNetInfo = ARemoteInfo;
  FNetworkDiagnosis->SetLastHighPriorityRemoteDownload(ARemoteInfo.DownloadHigh.Bandwidth,
                                                       ARemoteInfo.DownloadHigh.SequenceNumber);
  FNetworkDiagnosis->SetLastNormalPriorityRemoteDownload(ARemoteInfo.DownloadNormal.Bandwidth,
                                                         ARemoteInfo.DownloadNormal.SequenceNumber);
}

void TKVXQoSManager::CadencerEvent() {
  try {
    // Analyse's guard is unwound before the handler runs, so GetID can take FLock again without
    // blocking on itself.
    Analyse();
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "Exception during analyse network of QoS %d: %s", GetID(), e.what());
  }
}

void TKVXQoSManager::CheckSequenceNumbers(const char* APriority, uint32_t ALocalUp,
                                          uint32_t ARemoteDown) {
  // The peer cannot have received more than was sent; a larger remote number throws, and
  // CadencerEvent logs it and skips this tick's report.
  if (ARemoteDown > ALocalUp)
    throw EKVXQoSErrorException(
        fmt::sprintf("ID=%d --> Serious error in %s priority msg measure LocalUp:%d RemoteDown:%d",
                     FId, APriority, uint64_t(ALocalUp), uint64_t(ARemoteDown)));
}

void TKVXQoSManager::Analyse() {
  // Flushed first, so every measure made before this tick is in the estimators and the diagnosis.
  FlushShards();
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
    // Only 80 % of the largest accepted upload is reported: 1000000 becomes 800000.
    FLocalNetInfo.Upload.Max = uint32_t(std::trunc(
        double(FNetworkDiagnosis->GetMaxEstimatedAcceptedUpload()) * CReportedUploadShare));
    currentUpload = SumOfRates(FLocalUpHigh.Bandwidth, FLocalUpNormal.Bandwidth);
    currentDownload =
        SumOfRates(FLocalNetInfo.DownloadHigh.Bandwidth, FLocalNetInfo.DownloadNormal.Bandwidth);
    local = FLocalNetInfo;
    // The peer's own upload analysis is what listeners get as this side's download.
    download = FRemoteNetInfo.Upload;
    exchanger = FInfoExchanger;
  }
  // Copies made under FLock are told outside it, so listeners and the exchanger may call back into
  // the manager.
  FQoSAwareList->NotifyAll(local.Upload, download, currentUpload, currentDownload);
  if (exchanger) exchanger->SendNetworkInfo(local);
}

void TKVXQoSManager::Finalize() {
  TKVXPtr<IKVXNetworkInformationExchanger> exchanger;
  {
    std::lock_guard lock(FLock);
    // Under FLock, so no tick can pass the FNetworkDiagnosis check in Analyse once the parts are
    // gone.
    FCadencer->RemoveListener(TKVXPtr<IKVXCadencerEvent>(this));
    FIdealUploadHighPriorityBandwidthEstimator = nullptr;
    FIdealUploadNormalPriorityBandwidthEstimator = nullptr;
    FDownloadHighPriorityBandwidthEstimator = nullptr;
    FDownloadNormalPriorityBandwidthEstimator = nullptr;
    FNetworkDiagnosis = nullptr;
    exchanger = std::move(FInfoExchanger);
  }
  // Finalized outside FLock, as the exchanger may call back into the manager.
  FinalizeIntf(exchanger);
  FQoSAwareList->Clear();
  TFinalizableInterfacedObject::Finalize();
}

void TKVXQoSManager::Add(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer,
                         TKVXBandwidthDirection AType) {
  // The bandwidth methods only forward to the bandwidth manager and need no lock.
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
