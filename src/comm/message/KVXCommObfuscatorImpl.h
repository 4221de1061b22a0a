#pragma once
// The obfuscating header writer and the de-obfuscating parser. Any thread once the key is set.

#include "comm/message/KVXCommMsgFormatImpl.h"
#include "comm/message/KVXEncryptDecrypt.h"
#include "comm/message/KVXEncryptDecryptImpl.h"

namespace kvx {

// Builds with the inner writer, then obfuscates from byte 13 on (count, destinations, payload).
class TKVXCommObfuscatorAndMsgBuilder : public TKVXInterfacedObject,
                                        public IKVXKeySetup,
                                        public IKVXRemoteGatewayMsgBuilder {
 public:
  explicit TKVXCommObfuscatorAndMsgBuilder(TKVXPtr<IKVXRemoteGatewayMsgBuilder> AMsgBuilder);

  void SetKey(TKVXBytes AKey) override { FEncrypter->SetKey(std::move(AKey)); }
  void BuildMsg(const TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                const TKVXCommAddressArray& ATargetAddressList, TKVXCommMsg& AResult,
                bool AMsgReliable, TKVXMsgPriority AMsgPriority) override;

 private:
  const TKVXPtr<IKVXRemoteGatewayMsgBuilder> FMSgBuilder;
  const TKVXPtr<TKVXXorEncrypter> FEncrypter;
};

// De-obfuscates APacket in place from byte 13 on (a packet of 13 bytes or fewer has nothing
// obfuscated).
void DeObfuscateCommMsg(std::span<uint8_t> APacket, const TKVXXorKey& AKey);

// De-obfuscates APacket and parses it as ParseCommMsg does, keeping the packet.
void DeObfuscateAndParseCommMsg(TKVXBytes APacket, const TKVXXorKey& AKey,
                                TKVXPtr<IKVXCommReceivedMsg>& AMsg,
                                TKVXCommAddressArray& ADestinations);

// De-obfuscates the packet, then parses it; raises EKVXException on a bad message.
class TKVXCommDeObfuscatorAndMsgParser : public TKVXInterfacedObject, public IKVXCommMsgParser {
 public:
  // In place: the caller's array is plain afterwards, also when parsing fails; the message
  // copies it once.
  TKVXCommDeObfuscatorAndMsgParser(TKVXBytes& AMsg, const TKVXBytes& AKey);
  // Keeps the packet.
  TKVXCommDeObfuscatorAndMsgParser(TKVXBytes&& AMsg, const TKVXXorKey& AKey);

  TKVXPtr<IKVXCommReceivedMsg> GetMsg() const override { return FCommMsgParser->GetMsg(); }
  const TKVXCommAddressArray& GetDestinations() const override {
    return FCommMsgParser->GetDestinations();
  }

 private:
  TKVXPtr<IKVXCommMsgParser> FCommMsgParser;
};

}  // namespace kvx
