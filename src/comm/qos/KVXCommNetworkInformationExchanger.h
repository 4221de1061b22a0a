#pragma once
// Exchanges the QoS report with the peer through a comm end point at object 1000 + the owner's
// site id: every report is sent reliably, followed by an unreliable "P". A report that comes
// more than two intervals after the previous one, or within one interval after such lateness,
// means the download is bad; while reports stay away, each tick hands the last one on again,
// degraded. Threads: reports arrive on a "Default" pool thread, ticks on the cadencer thread,
// sends come from the QoS manager; one lock covers the state, sends leave outside it.

#include <mutex>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/qos/KVXQoSManager.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/timers/KVXCadencer.h"
#include "foundation/timers/KVXChronometer.h"

namespace kvx {

class TKVXCommNetworkInformationExchanger : public TFinalizableInterfacedObject,
                                            public virtual IKVXCadencerEvent,
                                            public virtual IKVXNetworkInformationExchanger,
                                            public virtual IKVXCommReceiver {
 public:
  static constexpr int32_t CEndPointObjectOffset = 1000;

  // Assertions "f" (factory), "c" (cadencer), "t1" and "t2" (chronometers), "ri" (interval
  // below 1). Registers with the cadencer until Finalize.
  TKVXCommNetworkInformationExchanger(TKVXPtr<IKVXCommEndPointFactory> ACommEndPointFactory,
                                      bool AServerSide, uint32_t AQoSInfoReceiveInterval,
                                      TKVXPtr<IKVXChronometer> AReceiveChrono,
                                      TKVXPtr<IKVXChronometer> ALateNetworkBadChrono,
                                      TKVXPtr<IKVXMulticastCadencer> ACadencer);

  void InitRemoteNetworkInfoReceiver(const TKVXPtr<IKVXRemoteNetworkInfoReceiver>& AReceiver);
  // Makes the end point on the first id other than 0.
  void SetOwnerID(int32_t AId) override;
  void SendNetworkInfo(const TKVXUpDownNetworkFlowsInfo& AInfo) override;
  // A report from the wrong object or with an unknown state is dropped and logged; a payload
  // that is neither a report nor "P" raises EKVXException.
  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) override;
  void CadencerEvent() override;
  void Finalize() override;

  void SetDebug(bool ADebug);

 private:
  // Under FLock. ASinceLateness: a report within one interval after lateness is late too.
  bool IsLate(bool ASinceLateness);
  void Degrade(TKVXUpDownNetworkFlowsInfo& AInfo);
  TKVXCommAddress PeerAddress() const;

  std::mutex FLock;
  TKVXPtr<IKVXCommEndPointFactory> FCommEndPointFactory;  // until the end point exists
  TKVXPtr<IKVXCommEndPoint> FCommEndPoint;
  TKVXPtr<IKVXCommPrioritizedMsgSender> FSender;  // the end point
  TKVXPtr<IKVXRemoteNetworkInfoReceiver> FRemoteNetworkInfoReceiver;
  const TKVXPtr<IKVXMulticastCadencer> FCadencer;
  const TKVXPtr<IKVXChronometer> FQoSInfoReceiveChrono;
  const TKVXPtr<IKVXChronometer> FQoSInfoLateNetworkBadChrono;
  const uint32_t FQoSInfoReceiveInterval;
  const bool FServerSide;
  int32_t FIDOwner = 0;
  TKVXUpDownNetworkFlowsInfo FLastLocalNetworkInfo;
  TKVXUpDownNetworkFlowsInfo FLastRemoteNetworkInfo;
  bool FHasRemoteNetworkInfo = false;
  bool FDebug = false;
};

}  // namespace kvx
