#pragma once
// The QoS manager of a media connection: the network monitor that the network layers feed with
// every message sent and received, the report exchange with the peer, and the factory that puts
// a manager together. The manager also answers IKVXBandwidthManager and IKVXQoSAwareList.
// Any thread: monitors are called on the layers' threads, results are told on the QoS thread.

#include <cstdint>
#include <span>
#include <string>

#include "comm/KVXNetworkMonitor.h"
#include "comm/qos/KVXQosNetworkInfo.h"
#include "foundation/object/KVXFinalizable.h"

namespace kvx {

class IKVXCommEndPointFactory;

class IKVXRemoteNetworkInfoReceiver : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9A3C1E52-4B6D-4F80-91A2-B3C4D5E6F702}");
  virtual void ReceiveNetworkInfo(const TKVXUpDownNetworkFlowsInfo& ARemoteInfo) = 0;
};

class IKVXNetworkInformationExchanger : public virtual IKVXFinalizable {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9A3C1E52-4B6D-4F80-91A2-B3C4D5E6F703}");
  // Nothing is sent before the owner id is known.
  virtual void SendNetworkInfo(const TKVXUpDownNetworkFlowsInfo& AInfo) = 0;
  virtual void SetOwnerID(int32_t AId) = 0;
};

class IKVXQoSManagerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9A3C1E52-4B6D-4F80-91A2-B3C4D5E6F704}");
  // The returned manager implements IKVXFinalizable: its owner finalizes it. ALogin names the
  // connection in the score log line.
  virtual TKVXPtr<IKVXNetworkMonitor> CreateQoSManager(
      const TKVXPtr<IKVXCommEndPointFactory>& ACommEndPointFactory, bool AServerSide,
      const std::string& ALogin) = 0;
};

}  // namespace kvx
