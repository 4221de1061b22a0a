#pragma once
// The fragment reassembler: one buffer per session and priority class, under one lock.

#include <mutex>
#include <unordered_map>

#include "comm/message/KVXMsgCat.h"

namespace kvx {

class TKVXMsgCat : public TKVXInterfacedObject, public IKVXMsgCat {
 public:
  TKVXBytes HandleMsg(TKVXBytes AMsg, int32_t ASessionId) override;
  void AddSession(int32_t ASessionId) override;
  void RemoveSession(int32_t ASessionId) override;

 private:
  using TSessions = std::unordered_map<int32_t, TKVXBytes>;

  TSessions FSessionsMsgNorm;
  TSessions FSessionsMsgHigh;
  std::mutex FLock;
};

}  // namespace kvx
