/*
 * Forwards relayed messages to the network after checking them. Relay verifies that the message
 * comes from the local site and that no target is on it. It then has the message builder write one
 * packet for all targets and sends it with the source address value as the logical channel. All of
 * this runs under one lock, so SetLocalSiteID cannot change the site in the middle of a relay.
 */
#include "comm/network/KVXClientRemoteGatewayImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXClientRemoteGateway::TKVXClientRemoteGateway(TKVXPtr<IKVXNetworkClient> ANetworkClient,
                                                 TKVXPtr<IKVXRemoteGatewayMsgBuilder> AMsgBuilder)
    : FNetworkClient(std::move(ANetworkClient)), FMsgBuilder(std::move(AMsgBuilder)) {
  KVX_ASSERT(FNetworkClient, "c");
  KVX_ASSERT(FMsgBuilder, "b");
}

void TKVXClientRemoteGateway::SetLocalSiteID(int32_t ALocalSiteID) {
  std::lock_guard lock(FLock);
  FSiteID = ALocalSiteID;
}

void TKVXClientRemoteGateway::Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                                    const TKVXCommAddress& ATargetAddress, bool AReliable,
                                    TKVXMsgPriority APriority) {
  // A single target goes through the list overload, so both overloads share the checks and the
  // lock.
  Relay(AReceivedMsg, TKVXCommAddressArray{ATargetAddress}, AReliable, APriority);
}

void TKVXClientRemoteGateway::Relay(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg,
                                    const TKVXCommAddressArray& ATargetAddressList, bool AReliable,
                                    TKVXMsgPriority APriority) {
  // The mutex is recursive, so a Relay re-entered on the same thread during building or sending
  // does not deadlock.
  std::lock_guard lock(FLock);
  KVX_ASSERT(AReceivedMsg, "m");
  KVX_ASSERT(FSiteID >= 1, "id");
  const TKVXCommAddress source = AReceivedMsg->GetSourceAddress();
  if (source.SiteId != FSiteID)
    throw EKVXException::CreateFmt("site ID recv %d <> local %d", source.SiteId, FSiteID);
  for (const auto& target : ATargetAddressList)
    if (target.SiteId == FSiteID) throw EKVXGatewayLoopDetected(source, target);
  TKVXCommMsg built;
  FMsgBuilder->BuildMsg(AReceivedMsg, ATargetAddressList, built, AReliable, APriority);
  FNetworkClient->Send(std::move(built).ExtractBytes(), source.Value(), AReliable, APriority);
}

}  // namespace kvx
