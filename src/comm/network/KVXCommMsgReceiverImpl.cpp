/*
 * Turns an incoming packet into a relay. Handle classifies the packet, restores it with the key
 * from SetKey and parses the message and its destinations. When a site is given it checks the
 * source site, then passes the message to the gateway with the priority and reliability read from
 * the packet.
 */
#include "comm/network/KVXCommMsgReceiverImpl.h"

#include "comm/message/KVXCommObfuscatorImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXCommMsgReceiver::TKVXCommMsgReceiver(TKVXPtr<IKVXCommGateway> AGateway)
    : FGateway(std::move(AGateway)) {
  KVX_ASSERT(FGateway, "g");
}

bool TKVXCommMsgReceiver::Handle(TKVXBytes AMsg, const int32_t* ASiteId) {
  TKVXMsgPriority priority = TKVXMsgPriority::mpNormal;
  bool reliable = false;
  // This call also fills priority and reliable; a packet that is not a comm message goes no
  // further, and the gateway never sees it.
  if (!TKVXCommMsgParser::IsCommMsg(AMsg, priority, reliable)) return false;
  TKVXPtr<IKVXCommReceivedMsg> msg;
  TKVXCommAddressArray destinations;
  DeObfuscateAndParseCommMsg(std::move(AMsg), FKey, msg, destinations);
  const TKVXCommAddress source = msg->GetSourceAddress();
  // Length only: payloads carry secrets.
  if (ASiteId && source.SiteId != *ASiteId)
    throw EKVXUnAuthorizedUser(EKVXException::CreateFmt("sited id %d <> %s len=%d", *ASiteId,
                                                        source.ToString(), msg->GetMsg().Length()));
  FGateway->Relay(msg, destinations, reliable, priority);
  return true;
}

bool TKVXCommMsgReceiver::HandleMsg(TKVXBytes AMsg) { return Handle(std::move(AMsg), nullptr); }

bool TKVXCommMsgReceiver::HandleSiteMsg(int32_t ASiteId, TKVXBytes AMsg) {
  return Handle(std::move(AMsg), &ASiteId);
}

}  // namespace kvx
