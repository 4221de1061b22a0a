#pragma once
// Scaffolding of the remote-call benchmark and fuzzer: a content interface carried as its text,
// the factory that rebuilds it on arrival, and a gateway that drops whatever is relayed.

#include <string>

#include "comm/message/KVXCommGateway.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXSerializable.h"

namespace kvx::test {

template <class TFace>
class TStringContent : public TKVXInterfacedObject,
                       public virtual TFace,
                       public virtual IKVXSerializable {
 public:
  explicit TStringContent(std::string AText) : FText(std::move(AText)) {}
  std::string Serialize() override { return FText; }
  void Unserialize(const std::string& A, int) override { FText = A; }

 private:
  std::string FText;
};

template <class TFace>
class TStringContentFactory : public TKVXInterfacedObject,
                              public virtual IKVXUnserializedObjectFactory {
 public:
  TKVXPtr<IKVXInterface> CreateObject(const std::string& A) override {
    return TKVXPtr<IKVXInterface>(MakeKVX<TStringContent<TFace>>(A));
  }
  TKVXGuid GetGUID() override { return TFace::IID; }
};

class TDropGateway : public TKVXInterfacedObject, public virtual IKVXCommGateway {
 public:
  void SetLocalSiteID(int32_t) override {}
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>&, const TKVXCommAddress&, bool,
             TKVXMsgPriority) override {}
  void Relay(const TKVXPtr<IKVXCommReceivedMsg>&, const TKVXCommAddressArray&, bool,
             TKVXMsgPriority) override {}
};

}  // namespace kvx::test
