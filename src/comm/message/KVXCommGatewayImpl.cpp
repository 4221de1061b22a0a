/*
 * Routes each relayed message by site: targets on the local site go straight to the receiver list
 * and the rest to the remote gateway, so a list relay splits into local deliveries and one remote
 * call. The site id, stored atomically, gates every relay, while the remote gateway and the
 * inactivity callback sit under a recursive lock. Each local delivery restarts a chronometer,
 * which a cadencer tick reads before reporting inactivity outside the lock. Finalize stops the
 * ticks and drops the remote gateway and the callback.
 */
#include "comm/message/KVXCommGatewayImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

namespace {
// A null scheduler falls back to the process's scheduler thread for the clock.
TKVXPtr<IKVXClock> ClockOf(const TKVXPtr<TSchedulerThread>& AScheduler) {
  return (AScheduler ? AScheduler : GetSchedulerThread())->Clock();
}
}  // namespace

TKVXCommGateway::TKVXCommGateway(TKVXPtr<IKVXCommReceiverList> ALocalReceiverList,
                                 TKVXPtr<IKVXCommGateway> ARemoteGateway,
                                 TKVXPtr<TSchedulerThread> AScheduler)
    : FInactivityChronometer(NewChronometer(ClockOf(AScheduler))),
      FCheckInactivityCadencer(NewCadencer(AScheduler)),
      FLocalReceiverList(std::move(ALocalReceiverList)),
      FRemoteGateway(std::move(ARemoteGateway)) {
  KVX_ASSERT(FLocalReceiverList, "rl");
  KVX_ASSERT(FRemoteGateway, "rg");
}

TKVXPtr<IKVXCommGateway> TKVXCommGateway::RemoteGateway() {
  std::lock_guard lock(FLock);
  return FRemoteGateway;
}

void TKVXCommGateway::SetLocalSiteID(int32_t ALocalSiteID) {
  KVX_ASSERT(ALocalSiteID >= 0, "s");
  std::lock_guard lock(FLock);
  if (FRemoteGateway) FRemoteGateway->SetLocalSiteID(ALocalSiteID);
  FInactivityChronometer->Start();
  // Stored last with release: a relay that reads the id through its acquire load also sees the
  // remote gateway already told and the chronometer started.
  FLocalSiteID.store(ALocalSiteID, std::memory_order_release);
}

void TKVXCommGateway::DeliverLocally(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                                     const TKVXCommAddress& ATargetAddress) {
  // Only local deliveries count as network activity.
  FInactivityChronometer->Start();  // restarts
  const TKVXPtr<IKVXCommReceiver> receiver = FLocalReceiverList->Find(ATargetAddress);
  if (!receiver) return;
  // A throwing receiver is logged, not propagated, so a list relay still reaches the remaining
  // targets.
  try {
    receiver->Receive(AReceivedMsg);
  } catch (const std::exception& e) {
    UtilsLogError(this, "TKVXCommGateway.Relay to %s: %s", ATargetAddress.ToString(), e.what());
  }
}

void TKVXCommGateway::Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                            const TKVXCommAddress& ATargetAddress, bool AReliable,
                            TKVXMsgPriority APriority) {
  const int32_t site = FLocalSiteID.load(std::memory_order_acquire);
  // The id stays negative until SetLocalSiteID, and the message is dropped.
  if (site < 0) return;
  if (ATargetAddress.SiteId == site) {
    DeliverLocally(AReceivedMsg, ATargetAddress);
    return;
  }
  // After Finalize this returns null and the message is dropped.
  if (const auto remote = RemoteGateway())
    remote->Relay(AReceivedMsg, ATargetAddress, AReliable, APriority);
}

void TKVXCommGateway::Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                            const TKVXCommAddressArray& ATargetAddressList, bool AReliable,
                            TKVXMsgPriority APriority) {
  const int32_t site = FLocalSiteID.load(std::memory_order_acquire);
  if (site < 0) return;
  TKVXCommAddressArray others;
  for (const auto& target : ATargetAddressList) {
    if (target.SiteId == site)
      DeliverLocally(AReceivedMsg, target);
    else
      others.push_back(target);  // in order, repeats kept
  }
  if (others.empty()) return;
  if (const auto remote = RemoteGateway())
    remote->Relay(AReceivedMsg, others, AReliable, APriority);
}

void TKVXCommGateway::SetNetworkInactivityCallBack(
    const TKVXPtr<IKVXNetworkInactivityCallBack>& ACallback) {
  std::lock_guard lock(FLock);
  FInactivityCallBack = ACallback;
  FCheckInactivityCadencer->Start(TKVXPtr<IKVXCadencerEvent>(this), CInactivityCheckPeriod);
}

void TKVXCommGateway::CadencerEvent() {
  // Told outside the lock: the report goes to the main thread, whose pending calls may be
  // sending through this gateway while the call manager stops.
  TKVXPtr<IKVXNetworkInactivityCallBack> callback;
  {
    std::lock_guard lock(FLock);
    // Strictly greater: 7000 ms elapsed reports nothing and 7001 ms reports. Every later tick
    // reports again until a delivery restarts the chronometer.
    if (FInactivityChronometer->GetElapsedTime() > CInactivityThreshold)
      callback = FInactivityCallBack;
  }
  if (callback) callback->NetworkInactivityDetected();
}

void TKVXCommGateway::Finalize() {
  TFinalizableInterfacedObject::Finalize();
  TKVXPtr<IKVXNetworkInactivityCallBack> callback;
  TKVXPtr<IKVXCommGateway> remote;
  {
    std::lock_guard lock(FLock);
    FCheckInactivityCadencer->AskToTerminate();
    // Swapped into locals so the last references are released when they leave scope, after the
    // lock is gone.
    callback.Swap(FInactivityCallBack);
    remote.Swap(FRemoteGateway);
  }
}

}  // namespace kvx
