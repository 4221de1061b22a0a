/*
 * Wraps comm message building and parsing with the per-meeting XOR. Outgoing messages are built by
 * the inner builder and then XORed from the clear header on. Incoming packets are XORed back in
 * place, with the key aligned the same way, before parsing. Both sides pass the header length as
 * the key offset, so byte i of any packet meets key byte i mod key length.
 */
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
  FEncrypter->EncryptFrom(AResult.MutableBytes(), CClearHeaderLength);
}

void DeObfuscateCommMsg(std::span<uint8_t> APacket, const TKVXXorKey& AKey) {
  // A packet shorter than the clear header has nothing obfuscated; the parser rejects it.
  if (APacket.size() > size_t(CClearHeaderLength))
    AKey.Apply(APacket.subspan(CClearHeaderLength), CClearHeaderLength);
}

void DeObfuscateAndParseCommMsg(TKVXBytes APacket, const TKVXXorKey& AKey,
                                TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                                TKVXCommAddressArray& ADestinations) {
  DeObfuscateCommMsg(APacket, AKey);
  ParseCommMsg(std::move(APacket), AMsg, ADestinations);
}

TKVXCommDeObfuscatorAndMsgParser::TKVXCommDeObfuscatorAndMsgParser(TKVXBytes& AMsg,
                                                                   const TKVXBytes& AKey) {
  // The parser reads the caller's array through a span, after it was XORed in place.
  DeObfuscateCommMsg(AMsg, TKVXXorKey(AKey));
  FCommMsgParser = MakeKVX<TKVXCommMsgParser>(std::span<const uint8_t>(AMsg));
}

TKVXCommDeObfuscatorAndMsgParser::TKVXCommDeObfuscatorAndMsgParser(TKVXBytes&& AMsg,
                                                                   const TKVXXorKey& AKey) {
  DeObfuscateCommMsg(AMsg, AKey);
  // The XORed packet is moved into the parser, which then owns it.
  FCommMsgParser = MakeKVX<TKVXCommMsgParser>(std::move(AMsg));
}

}  // namespace kvx
