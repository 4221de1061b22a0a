#pragma once
// What the network layers tell the connection's monitor (its QoS manager): every message handed
// to a send operation. Called on the layers' sending threads.

#include <cstdint>
#include <span>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXNetworkMonitor : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9A3C1E52-4B6D-4F80-91A2-B3C4D5E6F701}");
  // A comm message is being handed to the network (its clear header is read; other bytes
  // are left alone).
  virtual void HandlePushMsgInQueue(std::span<const uint8_t> AMsg) = 0;
  // A packet was received.
  virtual void HandleReceiveMsg(std::span<const uint8_t> AMsg) = 0;
  // The local site id; until it is set nothing is analysed, told or reported.
  virtual void SetID(int32_t AId) = 0;
  virtual int32_t GetID() = 0;
};

}  // namespace kvx
