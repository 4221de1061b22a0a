#pragma once
// The comm gateway: the switch every message of a connection passes, to local receivers or to
// the network; its inactivity watch; and the object-id bands of comm addresses. Any thread.
//
// Object ids come in bands of 65536 starting at 1000 + k * 65536: fixed service end points
// (the QoS exchanger of a site listens at 1000 + its owner's id), then from 132072 the content
// addresses of a site, then from 197608 the multicast groups.

#include <atomic>
#include <cstdint>

#include "comm/message/KVXCommMsgFormat.h"
#include "comm/message/KVXMsgCommon.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

class IKVXCommGateway : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3DEA2B81-6663-43AB-8F3B-5BC75B960E09}");
  virtual void SetLocalSiteID(int32_t ALocalSiteID) = 0;
  virtual void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                     const TKVXCommAddress& ATargetAddress, bool AReliable,
                     TKVXMsgPriority APriority) = 0;
  virtual void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                     const TKVXCommAddressArray& ATargetAddressList, bool AReliable,
                     TKVXMsgPriority APriority) = 0;
};

class IKVXNetworkInactivityCallBack : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{61731F15-4A0F-49F8-AA43-5F8493755668}");
  virtual void NetworkInactivityDetected() = 0;
};

class IKVXNetworkInactivitySetter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{47346222-4778-41A7-9DA5-B015BA2D0300}");
  virtual void SetNetworkInactivityCallBack(
      const TKVXPtr<IKVXNetworkInactivityCallBack>& ACallback) = 0;
};

// A message sent to an address of the sender's own site through the network.
class EKVXGatewayLoopDetected : public EKVXException {
 public:
  // "Msg loop detected src=%s dst=%s"
  EKVXGatewayLoopDetected(const TKVXCommAddress& ASource, const TKVXCommAddress& ADestination);
};

constexpr int32_t CMulticastBandFirst = 197608;
constexpr int32_t CMulticastSiteStride = 20000;  // groups per site
// The largest site id whose derived addresses are all valid: its last multicast group is the
// last positive 32-bit object id or below (the QoS exchanger's 1000 + id is then valid too).
constexpr int32_t CMaxSiteID =
    (INT32_MAX - CMulticastBandFirst - CMulticastSiteStride) / CMulticastSiteStride;
static_assert(CMaxSiteID == 107363);

// True when 1000 <= ObjId <= 66535 (the first band).
bool IsServiceCommAddress(const TKVXCommAddress& AAddress);
// Site ASiteId, object 132072 + AIndex: the content address of a registered service.
TKVXCommAddress MakeServiceCommAddress(int32_t ASiteId, int32_t AIndex);
// Site 0, object ASiteId * 20000 + 197608 + n, n the next value of ACounter (1 on its first
// use). A counter per comm framework: a process that joins many meetings does not run out.
// Raises EKVXException past the band (n > 20000) or for a site outside 0..CMaxSiteID.
TKVXCommAddress NewMulticastCommAddress(int32_t ASiteId, std::atomic<uint32_t>& ACounter);

}  // namespace kvx
