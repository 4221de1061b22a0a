/*
 * Rebuilds fragmented messages per session. The first byte marks a fragment, its priority class
 * and whether more follow. Each class of each session appends into its own TAssembly until a last
 * fragment hands the buffer out. Packets without a marker pass through unchanged, sessions must be
 * added before their fragments count, and a message over FMaxMsgSize is discarded up to its last
 * fragment.
 */
#include "comm/message/KVXMsgCatImpl.h"

#include <algorithm>
#include <mutex>

#include "comm/message/KVXMsgSplitter.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using namespace MsgFragmentMarker;

TKVXMsgCat::TKVXMsgCat(TKVXPtr<IKVXLockable> ALock, size_t AMaxMsgSize)
    : FMaxMsgSize(AMaxMsgSize), FLock(std::move(ALock)) {
  KVX_ASSERT(FLock, "l");
}

bool TKVXMsgCat::IsFragment(std::span<const uint8_t> AMsg) {
  if (AMsg.empty()) return false;
  const uint8_t m = AMsg[0];
  return m == CNormalMore || m == CNormalLast || m == CHighMore || m == CHighLast;
}

TKVXBytes TKVXMsgCat::HandleMsg(TKVXBytes AMsg, int32_t ASessionId) {
  if (AMsg.empty() || !IsFragment(AMsg)) return AMsg;
  return Append(AMsg, ASessionId);
}

TKVXBytes TKVXMsgCat::HandlePacket(std::span<const uint8_t> AMsg, int32_t ASessionId) {
  if (!IsFragment(AMsg)) return TKVXBytes(AMsg.begin(), AMsg.end());
  return Append(AMsg, ASessionId);
}

// Geometric growth, capped at the bound, so a message costs a few allocations whatever its
// fragment count. A new message starts with the room of the previous one, up to
// CMaxReservedStart: one large message must not leave every later one that large.
void TKVXMsgCat::Grow(TAssembly& AAssembly, size_t ANeeded) const {
  TKVXBytes& b = AAssembly.Buffer;
  if (ANeeded <= b.capacity()) return;
  // Example: after a 100000-byte message, a new one whose buffer has no room and needs 1000 bytes
  // reserves 65536, the start cap, and never more than FMaxMsgSize.
  const size_t start = b.empty() ? std::min(AAssembly.LastLength, CMaxReservedStart) : 0;
  b.reserve(std::min(FMaxMsgSize, std::max({ANeeded, 2 * b.capacity(), start})));
}

TKVXBytes TKVXMsgCat::Append(std::span<const uint8_t> AFragment, int32_t ASessionId) {
  const uint8_t marker = AFragment[0];
  const bool high = marker == CHighMore || marker == CHighLast;
  const bool last = marker == CHighLast || marker == CNormalLast;
  const auto content = AFragment.subspan(1);

  std::lock_guard lock(*FLock);
  const auto it = FSessions.find(ASessionId);
  if (it == FSessions.end()) return {};
  // Normal and high fragments build separate messages, so a high message can complete in the
  // middle of a normal one.
  TAssembly& a = high ? it->second.High : it->second.Normal;
  if (a.Discarding) {
    a.Discarding = !last;
    return {};
  }
  const size_t needed = a.Buffer.size() + content.size();
  if (needed > FMaxMsgSize) {
    UtilsLogWarning(this,
                    "TKVXMsgCat.HandleMsg message of session %d over %zu bytes dropped (%zu "
                    "bytes so far)",
                    ASessionId, FMaxMsgSize, a.Buffer.size());
    // Swapping with an empty vector frees the partial message's memory; a last fragment over the
    // limit leaves Discarding false, since nothing follows it.
    TKVXBytes().swap(a.Buffer);
    a.Discarding = !last;
    return {};
  }
  Grow(a, needed);
  a.Buffer.insert(a.Buffer.end(), content.begin(), content.end());
  if (!last) return {};
  a.LastLength = a.Buffer.size();
  TKVXBytes whole = std::move(a.Buffer);
  a.Buffer.clear();
  return whole;
}

void TKVXMsgCat::AddSession(int32_t ASessionId) {
  KVX_ASSERT(ASessionId > 0, "s");
  std::lock_guard lock(*FLock);
  FSessions.try_emplace(ASessionId);
}

void TKVXMsgCat::RemoveSession(int32_t ASessionId) {
  KVX_ASSERT(ASessionId >= 1, "s");
  std::lock_guard lock(*FLock);
  FSessions.erase(ASessionId);
}

}  // namespace kvx
