#include "comm/message/KVXMsgCatImpl.h"

#include "comm/message/KVXMsgSplitter.h"
#include "foundation/KVXUtilsHooks.h"

namespace kvx {

using namespace MsgFragmentMarker;

TKVXBytes TKVXMsgCat::HandleMsg(TKVXBytes AMsg, int32_t ASessionId) {
  if (AMsg.empty()) return {};
  const uint8_t marker = AMsg[0];
  const bool high = marker == CHighMore || marker == CHighLast;
  const bool normal = marker == CNormalMore || marker == CNormalLast;
  if (!high && !normal) return AMsg;

  std::lock_guard lock(FLock);
  TSessions& sessions = high ? FSessionsMsgHigh : FSessionsMsgNorm;
  const auto it = sessions.find(ASessionId);
  if (it == sessions.end()) return {};
  TKVXBytes& buffer = it->second;
  buffer.insert(buffer.end(), AMsg.begin() + 1, AMsg.end());
  if (marker != CHighLast && marker != CNormalLast) return {};
  TKVXBytes whole = std::move(buffer);
  buffer.clear();
  return whole;
}

void TKVXMsgCat::AddSession(int32_t ASessionId) {
  KVX_ASSERT(ASessionId > 0, "s");
  std::lock_guard lock(FLock);
  FSessionsMsgNorm.try_emplace(ASessionId);
  FSessionsMsgHigh.try_emplace(ASessionId);
}

void TKVXMsgCat::RemoveSession(int32_t ASessionId) {
  KVX_ASSERT(ASessionId >= 1, "s");
  std::lock_guard lock(FLock);
  FSessionsMsgNorm.erase(ASessionId);
  FSessionsMsgHigh.erase(ASessionId);
}

}  // namespace kvx
