/*
 * Sends the local QoS report to the peer's exchanger and hands the peer's reports to the local
 * receiver, marking them bad when they arrive late. SetOwnerID must run with a nonzero id before
 * anything is sent: it builds the end point that sends and receives, then drops the factory.
 * Receive checks the sender, the size and the state before use. CadencerEvent repeats the last
 * report, degraded, while reports stay away. Both rely on two chronometers: one restarts at each
 * report, the other restarts at each detected lateness.
 */
#include "comm/qos/KVXCommNetworkInformationExchanger.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

// Used only to identify this object and its end point in the warning log.
std::string PointerHex(const void* p) { return fmt::sprintf("%x", uintptr_t(p)); }

}  // namespace

TKVXCommNetworkInformationExchanger::TKVXCommNetworkInformationExchanger(
    TKVXPtr<IKVXCommEndPointFactory> ACommEndPointFactory, bool AServerSide,
    uint32_t AQoSInfoReceiveInterval, TKVXPtr<IKVXChronometer> AReceiveChrono,
    TKVXPtr<IKVXChronometer> ALateNetworkBadChrono, TKVXPtr<IKVXMulticastCadencer> ACadencer)
    : FCommEndPointFactory(std::move(ACommEndPointFactory)),
      FCadencer(std::move(ACadencer)),
      FQoSInfoReceiveChrono(std::move(AReceiveChrono)),
      FQoSInfoLateNetworkBadChrono(std::move(ALateNetworkBadChrono)),
      FQoSInfoReceiveInterval(AQoSInfoReceiveInterval),
      FServerSide(AServerSide) {
  KVX_ASSERT(FCommEndPointFactory, "f");
  KVX_ASSERT(FCadencer, "c");
  KVX_ASSERT(FQoSInfoReceiveChrono, "t1");
  KVX_ASSERT(FQoSInfoLateNetworkBadChrono, "t2");
  KVX_ASSERT(FQoSInfoReceiveInterval >= 1, "ri");
  // Registration lasts until Finalize removes it.
  FCadencer->AddListener(TKVXPtr<IKVXCadencerEvent>(this));
}

void TKVXCommNetworkInformationExchanger::InitRemoteNetworkInfoReceiver(
    const TKVXPtr<IKVXRemoteNetworkInfoReceiver>& AReceiver) {
  std::lock_guard lock(FLock);
  FRemoteNetworkInfoReceiver = AReceiver;
}

void TKVXCommNetworkInformationExchanger::SetDebug(bool ADebug) {
  std::lock_guard lock(FLock);
  FDebug = ADebug;
}

void TKVXCommNetworkInformationExchanger::SetOwnerID(int32_t AId) {
  std::lock_guard lock(FLock);
  // FIDOwner starts at 0, so an id of 0 does nothing. After the end point exists, a new id still
  // changes the peer address and the expected object id, but it does not rebuild the end point.
  if (AId == FIDOwner) return;
  FIDOwner = AId;
  if (!FCommEndPointFactory) return;
  // The object id is the owner id + 1000 on both sides. The server's own end point is on site 0,
  // the client's on the owner's site. PeerAddress uses the opposite site, so each side addresses
  // the other.
  const auto address =
      MakeCommAddress(FServerSide ? 0 : AId, int32_t(int64_t(AId) + CEndPointObjectOffset));
  FCommEndPoint = FCommEndPointFactory->CreateCommEndPointEx(TKVXPtr<IKVXCommReceiver>(this),
                                                             TKVXCommReceiverType::rtInThread,
                                                             address, TKVXMsgPriority::mpHigh);
  FSender = Supports<IKVXCommPrioritizedMsgSender>(FCommEndPoint);
  KVX_ASSERT(FSender, "ps");
  FCommEndPointFactory = nullptr;
}

TKVXCommAddress TKVXCommNetworkInformationExchanger::PeerAddress() const {
  return MakeCommAddress(FServerSide ? FIDOwner : 0,
                         int32_t(int64_t(FIDOwner) + CEndPointObjectOffset));
}

void TKVXCommNetworkInformationExchanger::SendNetworkInfo(const TKVXUpDownNetworkFlowsInfo& AInfo) {
  TKVXPtr<IKVXCommPrioritizedMsgSender> sender;
  TKVXCommAddress target;
  {
    std::lock_guard lock(FLock);
    // Before the end point exists the report is dropped and is not kept as the last local report.
    if (!FSender) return;
    FLastLocalNetworkInfo = AInfo;
    // The sender and target are copied so both messages leave after the lock is released.
    sender = FSender;
    target = PeerAddress();
  }
  const auto report = AInfo.ToBytes();
  // The report goes reliably, and a one-byte "P" follows unreliably; Receive ignores that "P".
  sender->SendPrioritizedMsg(target, TKVXCommMsg(TKVXBytes(report.begin(), report.end())), true,
                             TKVXMsgPriority::mpNormal);
  sender->SendPrioritizedMsg(target, TKVXCommMsg(std::string_view("P")), false,
                             TKVXMsgPriority::mpNormal);
}

bool TKVXCommNetworkInformationExchanger::IsLate(bool ASinceLateness) {
  const int64_t interval = FQoSInfoReceiveInterval;
  if (!FQoSInfoReceiveChrono->IsStopped()) {
    const int64_t sinceLast = FQoSInfoReceiveChrono->GetElapsedTime();
    // Example: with an interval of 1000 and the last report 2500 ms ago, this is late. The
    // lateness chronometer restarts on every such call, including each cadencer tick.
    if (sinceLast > 2 * interval) {
      if (FDebug)
        UtilsLogDebug(this, "%s Bad download detected LastQoSRecv=%fs ago",
                      "TKVXCommNetworkInformationExchanger", double(sinceLast) / 1000);
      FQoSInfoLateNetworkBadChrono->Start();
      return true;
    }
  }
  // Otherwise, a caller that asks about recent lateness is late when the lateness chronometer
  // started less than one interval ago.
  return ASinceLateness && !FQoSInfoLateNetworkBadChrono->IsStopped() &&
         FQoSInfoLateNetworkBadChrono->GetElapsedTime() < interval;
}

void TKVXCommNetworkInformationExchanger::Degrade(TKVXUpDownNetworkFlowsInfo& AInfo) {
  // Summed in 64 bits and clamped, so the cap on the peer's upload fits uint32_t.
  const int64_t localDownload = int64_t(FLastLocalNetworkInfo.DownloadHigh.Bandwidth) +
                                FLastLocalNetworkInfo.DownloadNormal.Bandwidth;
  const auto limit = uint32_t(std::clamp<int64_t>(localDownload, 0, UINT32_MAX));
  if (FDebug) {
    UtilsLogDebug(this, "%s.Receive QoS info too late -> download state=bad %s",
                  "TKVXCommNetworkInformationExchanger", AInfo.ToString());
    UtilsLogDebug(this, "%s limit max download from %d to %d",
                  "TKVXCommNetworkInformationExchanger", uint64_t(AInfo.Upload.Max),
                  uint64_t(std::min(AInfo.Upload.Max, limit)));
  }
  AInfo.Upload.State = nsBad;
  // The peer's upload state becomes bad and its maximum is capped at what was last downloaded
  // here; repeating this on an already degraded report changes nothing.
  AInfo.Upload.Max = std::min(AInfo.Upload.Max, limit);
}

void TKVXCommNetworkInformationExchanger::Receive(
    const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) {
  // Address and payload are taken before the lock; the checks below run under it.
  const TKVXCommAddress source = AReceivedMsg->GetSourceAddress();
  const auto payload = AReceivedMsg->GetMsg().Bytes();
  std::lock_guard lock(FLock);
  // Other sites can address this end point too: only the peer's exchanger reports.
  if (source.SiteId != PeerAddress().SiteId) {
    UtilsLogWarning(this,
                    "TKVXCommNetworkInformationExchanger.Receive from %s dropped: not the peer",
                    source.ToString());
    return;
  }
  // Both sides use the owner id + 1000 as the object id, so the source must carry the same id.
  const int64_t expected = int64_t(FIDOwner) + CEndPointObjectOffset;
  if (source.ObjId != expected) {
    UtilsLogWarning(this, "oid %s<>%d self=%s cep=%s", source.ToString(), expected,
                    PointerHex(this), PointerHex(FCommEndPoint.get()));
    return;
  }
  // Only a payload of exactly CSize bytes is a report; the lone "P" is skipped without a log.
  if (payload.size() != size_t(TKVXUpDownNetworkFlowsInfo::CSize)) {
    if (payload.size() == 1 && payload[0] == 'P') return;
    throw EKVXException(fmt::sprintf(
        "Unexpected msg from=%s len=%d %s", source.ToString(), payload.size(),
        TKVXCommMsg::AsHexString(payload.first(std::min<size_t>(payload.size(), 16)))));
  }
  // A valid report arriving before a receiver is set is discarded without restarting the receive
  // chronometer.
  if (!FRemoteNetworkInfoReceiver) return;
  auto info = TKVXUpDownNetworkFlowsInfo::FromBytes(payload);
  // FromBytes rejects the payload on an unknown state, and the log shows byte 20 of the payload.
  if (!info) {
    UtilsLogWarning(this, "TKVXCommNetworkInformationExchanger.Receive from=%s unknown state %d",
                    source.ToString(), payload[20]);
    return;
  }
  // A report that follows lateness is degraded before it is handed on, and it is stored in that
  // degraded form.
  if (IsLate(true)) Degrade(*info);
  FRemoteNetworkInfoReceiver->ReceiveNetworkInfo(*info);
  FLastRemoteNetworkInfo = *info;
  FHasRemoteNetworkInfo = true;
  // Restarting here makes the next lateness measured from this report; the receiver is called
  // while FLock is still held.
  FQoSInfoReceiveChrono->Start();
}

void TKVXCommNetworkInformationExchanger::CadencerEvent() {
  std::lock_guard lock(FLock);
  // Ticks before the first accepted report, or after Finalize, do nothing.
  if (IsFinalized() || !FRemoteNetworkInfoReceiver || !FHasRemoteNetworkInfo) return;
  if (!IsLate(false)) return;
  auto info = FLastRemoteNetworkInfo;
  // The stored report is copied, so repeated ticks degrade the same last report rather than
  // building on earlier ticks.
  Degrade(info);
  FRemoteNetworkInfoReceiver->ReceiveNetworkInfo(info);
}

void TKVXCommNetworkInformationExchanger::Finalize() {
  TKVXPtr<IKVXCommEndPoint> endPoint;
  {
    std::lock_guard lock(FLock);
    // Unregistering, clearing the references and marking the object finalized all happen under the
    // lock, so a tick that takes the lock afterwards returns at once.
    FCadencer->RemoveListener(TKVXPtr<IKVXCadencerEvent>(this));
    endPoint = std::move(FCommEndPoint);
    FSender = nullptr;
    FCommEndPointFactory = nullptr;
    FRemoteNetworkInfoReceiver = nullptr;
    TFinalizableInterfacedObject::Finalize();
  }
  // The end point is finalized after the lock is released, using the reference moved out above.
  FinalizeIntf(endPoint);
}

}  // namespace kvx
