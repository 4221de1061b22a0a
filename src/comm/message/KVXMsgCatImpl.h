#pragma once
// The fragment reassembler: one composite buffer per session and priority class, under one lock.

#include <unordered_map>

#include "comm/message/KVXMsgCat.h"
#include "foundation/containers/KVXBuffer.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

class TKVXMsgCat : public TKVXInterfacedObject, public IKVXMsgCat {
 public:
  // Both collaborators are required.
  explicit TKVXMsgCat(TKVXPtr<IKVXLockable> ALock,
                      TKVXPtr<IKVXBufferFactory> ABufferFactory = NewBufferFactory());

  TKVXBytes HandleMsg(TKVXBytes AMsg, int32_t ASessionId) override;
  void AddSession(int32_t ASessionId) override;
  void RemoveSession(int32_t ASessionId) override;

 private:
  using TSessions = std::unordered_map<int32_t, TKVXPtr<IKVXCompositeBuffer>>;

  TSessions FSessionsMsgNorm;
  TSessions FSessionsMsgHigh;
  const TKVXPtr<IKVXBufferFactory> FBufferFactory;
  const TKVXPtr<IKVXLockable> FLock;
};

}  // namespace kvx
