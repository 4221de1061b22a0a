/*
 * Cuts a message into pieces of at most FMaxSize content bytes. A multi-piece message gets a
 * marker byte before each piece, with the last piece marked apart, while a single piece goes out
 * unmarked.
 */
#include "comm/message/KVXMsgSplitter.h"

#include <algorithm>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using namespace MsgFragmentMarker;

TKVXBytes TKVXMsgFragment::ToBytes() const {
  TKVXBytes packet;
  packet.reserve(WireLength());
  if (Marker) packet.push_back(Marker);
  packet.insert(packet.end(), Content.begin(), Content.end());
  return packet;
}

TKVXMsgFragments::TKVXMsgFragments(std::span<const uint8_t> AMsg, size_t AMaxSize)
    : FMsg(AMsg), FMaxSize(AMaxSize), FCount((AMsg.size() + AMaxSize - 1) / AMaxSize) {
  if (FCount == 1) {
    // The receiver would take it for a fragment.
    KVX_ASSERT(AMsg[0] != CNormalMore && AMsg[0] != CHighMore, "x");
  } else if (FCount > 1) {
    // A lowercase first byte selects the normal markers; anything else selects the high ones.
    const bool lowerCase = AMsg[0] >= 'a' && AMsg[0] <= 'z';
    FMore = lowerCase ? CNormalMore : CHighMore;
    FLast = lowerCase ? CNormalLast : CHighLast;
  }
}

TKVXMsgFragment TKVXMsgFragments::operator[](size_t AIndex) const {
  KVX_ASSERT(AIndex < FCount, "i");
  const size_t offset = AIndex * FMaxSize;
  const size_t len = std::min(FMaxSize, FMsg.size() - offset);
  if (FCount == 1) return {0, FMsg};
  return {AIndex + 1 == FCount ? FLast : FMore, FMsg.subspan(offset, len)};
}

void TKVXMsgSplitter::SetMaxMsgSize(int32_t AMaxMsgSize) {
  KVX_ASSERT(AMaxMsgSize > 0, "ms");
  FMaxMsgSize = AMaxMsgSize;
}

TKVXMsgFragments TKVXMsgSplitter::Split(std::span<const uint8_t> AMsg) const {
  return TKVXMsgFragments(AMsg, size_t(FMaxMsgSize));
}

}  // namespace kvx
