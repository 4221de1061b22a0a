#pragma once
// The comm message receiver. Any thread once the key is set; no state besides the key.

#include "comm/message/KVXCommGateway.h"
#include "comm/message/KVXEncryptDecrypt.h"
#include "comm/network/KVXCommMsgReceiver.h"

namespace kvx {

class TKVXCommMsgReceiver : public TKVXInterfacedObject,
                            public virtual IKVXKeySetup,
                            public virtual IKVXCommSiteMsgReceiver,
                            public virtual IKVXCommMsgReceiver {
 public:
  // AGateway is required.
  explicit TKVXCommMsgReceiver(TKVXPtr<IKVXCommGateway> AGateway);

  // Prepared once here for every packet that follows.
  void SetKey(TKVXBytes AKey) override { FKey = TKVXXorKey(AKey); }
  bool HandleMsg(TKVXBytes AMsg) override;
  bool HandleSiteMsg(int32_t ASiteId, TKVXBytes AMsg) override;

 private:
  bool Handle(TKVXBytes AMsg, const int32_t* ASiteId);

  const TKVXPtr<IKVXCommGateway> FGateway;
  TKVXXorKey FKey;
};

}  // namespace kvx
