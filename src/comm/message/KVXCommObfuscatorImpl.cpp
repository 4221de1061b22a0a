#include "comm/message/KVXCommObfuscatorImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using CommMsgLayout::CClearHeaderLength;

TKVXCommObfuscatorAndMsgBuilder::TKVXCommObfuscatorAndMsgBuilder(
    TKVXPtr<IKVXRemoteGatewayMsgBuilder> AMsgBuilder)
    : FMSgBuilder(std::move(AMsgBuilder)), FEncrypter(MakeKVX<TKVXXorEncrypter>()) {
  KVX_ASSERT(FMSgBuilder, "namb");
}

void TKVXCommObfuscatorAndMsgBuilder::BuildMsg(const TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                                               const TKVXCommAddressArray& ATargetAddressList,
                                               TKVXCommMsg& AResult, bool AMsgReliable,
                                               TKVXMsgPriority AMsgPriority) {
  FMSgBuilder->BuildMsg(AMsg, ATargetAddressList, AResult, AMsgReliable, AMsgPriority);
  // Same bytes as XORing the whole message and putting the clear header back.
  FEncrypter->EncryptFrom(AResult.AsBytes(), CClearHeaderLength);
}

TKVXCommDeObfuscatorAndMsgParser::TKVXCommDeObfuscatorAndMsgParser(TKVXBytes& AMsg,
                                                                   const TKVXBytes& AKey) {
  // A packet shorter than the clear header has nothing obfuscated; the parser rejects it.
  if (AMsg.size() > size_t(CClearHeaderLength))
    XorWithKey(std::span<uint8_t>(AMsg).subspan(CClearHeaderLength), AKey, CClearHeaderLength);
  FCommMsgParser = MakeKVX<TKVXCommMsgParser>(AMsg);
}

}  // namespace kvx
