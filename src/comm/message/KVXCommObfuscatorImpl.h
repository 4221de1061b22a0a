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

// De-obfuscates AMsg in place (the caller's array is plain afterwards, also when parsing fails),
// then parses it; raises EKVXException on a bad message.
class TKVXCommDeObfuscatorAndMsgParser : public TKVXInterfacedObject, public IKVXCommMsgParser {
 public:
  TKVXCommDeObfuscatorAndMsgParser(TKVXBytes& AMsg, const TKVXBytes& AKey);

  TKVXPtr<IKVXCommReceivedMsg> GetMsg() const override { return FCommMsgParser->GetMsg(); }
  const TKVXCommAddressArray& GetDestinations() const override {
    return FCommMsgParser->GetDestinations();
  }

 private:
  TKVXPtr<IKVXCommMsgParser> FCommMsgParser;
};

}  // namespace kvx
