#pragma once
// The gateway toward the network: every message for another site is written by the header writer
// (the obfuscating one on a client) and sent on the network client. Relays of any thread are
// serialised, network send included.

#include <mutex>

#include "comm/message/KVXCommGateway.h"
#include "comm/network/KVXNetworkClient.h"

namespace kvx {

class TKVXClientRemoteGateway : public TKVXInterfacedObject, public virtual IKVXCommGateway {
 public:
  // Both are required.
  TKVXClientRemoteGateway(TKVXPtr<IKVXNetworkClient> ANetworkClient,
                          TKVXPtr<IKVXRemoteGatewayMsgBuilder> AMsgBuilder);

  void SetLocalSiteID(int32_t ALocalSiteID) override;
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
             const TKVXCommAddress& ATargetAddress, bool AReliable,
             TKVXMsgPriority APriority) override;
  // Assertion "id" before the site id; a source of another site raises "site ID recv %d <> local
  // %d", a target on the own site EKVXGatewayLoopDetected, and nothing is sent then.
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
             const TKVXCommAddressArray& ATargetAddressList, bool AReliable,
             TKVXMsgPriority APriority) override;

 private:
  const TKVXPtr<IKVXNetworkClient> FNetworkClient;
  int32_t FSiteID = 0;
  std::recursive_mutex FLock;
  const TKVXPtr<IKVXRemoteGatewayMsgBuilder> FMsgBuilder;
};

}  // namespace kvx
