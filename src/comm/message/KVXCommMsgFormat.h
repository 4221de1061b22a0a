#pragma once
// The addressed comm message: its received form, the header writer and the parser.
//
// Wire layout, little-endian: marker (1: "T" high reliable, "I" high unreliable, "f" normal
// reliable, "r" normal unreliable), sequence number (4, per priority), source address (8),
// destination count N (2, 1..65535), N destinations (8 each), payload (at least 1).
// Bytes 0..12 always travel in clear: relays and network layers peek at them.

#include <cstdint>
#include <span>

#include "comm/message/KVXCommMsg.h"
#include "comm/message/KVXMsgCommon.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

// A payload together with its source address; immutable.
class IKVXCommReceivedMsg : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{EF393016-FF46-4E83-9153-9A360AE8F1CA}");
  virtual TKVXCommAddress GetSourceAddress() const = 0;
  virtual const TKVXCommMsg& GetMsg() const = 0;
};

// Writes the header of a message to send. One builder serves every sending thread.
class IKVXRemoteGatewayMsgBuilder : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{214E79E6-E056-4C39-96B5-3F46484C0D4B}");
  virtual void BuildMsg(const TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                        const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg& AResult,
                        bool AMsgReliable, TKVXMsgPriority AMsgPriority) = 0;
};

// A parsed message: its source and payload, and where it goes.
class IKVXCommMsgParser : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{035B78FE-1A0F-41AF-91AE-05C4ADBDC6E3}");
  virtual TKVXPtr<IKVXCommReceivedMsg> GetMsg() const = 0;
  virtual const TKVXCommAddressArray& GetDestinations() const = 0;
};

namespace CommMsgLayout {
constexpr uint8_t CMarkerHighReliable = 'T';
constexpr uint8_t CMarkerHighUnreliable = 'I';
constexpr uint8_t CMarkerNormalReliable = 'f';
constexpr uint8_t CMarkerNormalUnreliable = 'r';
constexpr int CSequenceOffset = 1;
constexpr int CSourceOffset = 5;
constexpr int CClearHeaderLength = 13;  // marker, sequence number, source address
constexpr int CCountOffset = 13;
constexpr int CDestinationsOffset = 15;
constexpr int CAddressLength = 8;
constexpr int CMaxDestinations = 65535;
}  // namespace CommMsgLayout

}  // namespace kvx
