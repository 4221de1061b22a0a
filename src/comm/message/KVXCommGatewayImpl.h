#pragma once
// The comm gateway of a connection. Relay from any thread (local deliveries run on the caller's
// thread, outside the lock); the inactivity check on the scheduler's workers.

#include <atomic>
#include <mutex>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/message/KVXCommGateway.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/timers/KVXCadencer.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "foundation/timers/KVXChronometer.h"

namespace kvx {

// Messages for the local site go to the receiver bound to their address, the others to the
// remote gateway. Before the site id is known everything is dropped; after Finalize what goes
// to other sites is. Inactivity: more than 7000 ms without a local delivery, checked every
// second once a callback is set, reported at every check until a delivery (no latch).
class TKVXCommGateway : public TFinalizableInterfacedObject,
                        public virtual IKVXCadencerEvent,
                        public virtual IKVXNetworkInactivitySetter,
                        public virtual IKVXCommGateway {
 public:
  static constexpr uint32_t CInactivityCheckPeriod = 1000;  // ms
  static constexpr int64_t CInactivityThreshold = 7000;     // ms, strictly more reports

  // Both are required. AScheduler: where the check runs and whose clock it reads (nullptr: the
  // process's scheduler).
  TKVXCommGateway(TKVXPtr<IKVXCommReceiverList> ALocalReceiverList,
                  TKVXPtr<IKVXCommGateway> ARemoteGateway,
                  TKVXPtr<TSchedulerThread> AScheduler = nullptr);

  void SetLocalSiteID(int32_t ALocalSiteID) override;
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
             const TKVXCommAddress& ATargetAddress, bool AReliable,
             TKVXMsgPriority APriority) override;
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
             const TKVXCommAddressArray& ATargetAddressList, bool AReliable,
             TKVXMsgPriority APriority) override;
  void SetNetworkInactivityCallBack(
      const TKVXPtr<IKVXNetworkInactivityCallBack>& ACallback) override;
  void CadencerEvent() override;
  void Finalize() override;

 private:
  void DeliverLocally(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                      const TKVXCommAddress& ATargetAddress);
  TKVXPtr<IKVXCommGateway> RemoteGateway();

  std::recursive_mutex FLock;
  const TKVXPtr<IKVXChronometer> FInactivityChronometer;
  const TKVXPtr<IKVXCadencer> FCheckInactivityCadencer;
  const TKVXPtr<IKVXCommReceiverList> FLocalReceiverList;
  TKVXPtr<IKVXCommGateway> FRemoteGateway;
  std::atomic<int32_t> FLocalSiteID{-1};  // written under FLock, read by every relay without it
  TKVXPtr<IKVXNetworkInactivityCallBack> FInactivityCallBack;
};

}  // namespace kvx
