#include "comm/message/KVXMsgCatImpl.h"

#include "comm/message/KVXMsgSplitter.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using namespace MsgFragmentMarker;

namespace {
class TLockGuard {
 public:
  explicit TLockGuard(IKVXLockable& ALock) : FLock(ALock) { FLock.Lock(); }
  ~TLockGuard() { FLock.Unlock(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

 private:
  IKVXLockable& FLock;
};
}  // namespace

TKVXMsgCat::TKVXMsgCat(TKVXPtr<IKVXLockable> ALock, TKVXPtr<IKVXBufferFactory> ABufferFactory)
    : FBufferFactory(std::move(ABufferFactory)), FLock(std::move(ALock)) {
  KVX_ASSERT(FLock, "l");
  KVX_ASSERT(FBufferFactory, "bf");
}

TKVXBytes TKVXMsgCat::HandleMsg(TKVXBytes AMsg, int32_t ASessionId) {
  if (AMsg.empty()) return {};
  const uint8_t marker = AMsg[0];
  const bool high = marker == CHighMore || marker == CHighLast;
  const bool normal = marker == CNormalMore || marker == CNormalLast;
  if (!high && !normal) return AMsg;

  TLockGuard lock(*FLock);
  TSessions& sessions = high ? FSessionsMsgHigh : FSessionsMsgNorm;
  const auto it = sessions.find(ASessionId);
  if (it == sessions.end()) return {};
  IKVXCompositeBuffer& buffer = *it->second;
  // The fragment's bytes are held, not copied, until the last one arrives.
  buffer.Append(FBufferFactory->CreateBufferFromTKVXBytes(MakeSharedBytes(std::move(AMsg)), 1, -1));
  if (marker != CHighLast && marker != CNormalLast) return {};
  TKVXBytes whole;
  buffer.CopyTo(whole, 0);
  buffer.Flush();
  return whole;
}

void TKVXMsgCat::AddSession(int32_t ASessionId) {
  KVX_ASSERT(ASessionId > 0, "s");
  TLockGuard lock(*FLock);
  if (FSessionsMsgNorm.contains(ASessionId)) return;
  FSessionsMsgNorm.emplace(ASessionId, FBufferFactory->CreateCompositeBuffer());
  FSessionsMsgHigh.emplace(ASessionId, FBufferFactory->CreateCompositeBuffer());
}

void TKVXMsgCat::RemoveSession(int32_t ASessionId) {
  KVX_ASSERT(ASessionId >= 1, "s");
  TLockGuard lock(*FLock);
  FSessionsMsgNorm.erase(ASessionId);
  FSessionsMsgHigh.erase(ASessionId);
}

}  // namespace kvx
