#pragma once
// The sender of the HTTP/1.x layer: messages cut into comm fragments, queued by priority and
// written by a thread of its own. Send from any thread; the rest from the owner's.

#include <cstdint>

#include "comm/message/KVXMsgCommon.h"
#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXNetworkMonitor;
class TKVXHTTPTunnelClientMgr;

class IKVXNetworkSender : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B2E9C41-7A3D-4E8F-B1C6-0D9F2A4E6B83}");
  virtual void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& ANetworkMonitor) = 0;
  virtual void Send(TKVXBytes AMsg, TNetworkProtocol AProtocol, TKVXMsgPriority APriority) = 0;
  virtual bool GetWaitForANewConnection() = 0;
  virtual void SetWaitForANewConnection(bool AValue) = 0;
  virtual bool IsSendQueueEmpty() = 0;
  virtual void Start() = 0;
  virtual void TerminateAndWaitFor() = 0;
};

class IKVXNetworkSenderClientFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8E1F3A62-4C9B-4D07-A5E2-6B3C8D1F9A74}");
  // A sender over a new, not yet started, thread writing through the tunnel (not owned).
  virtual TKVXPtr<IKVXNetworkSender> CreateNetworkSender(
      TKVXHTTPTunnelClientMgr* AHTTPTunnelClient) = 0;
};

TKVXPtr<IKVXNetworkSenderClientFactory> NewNetworkSenderClientFactory();

}  // namespace kvx
