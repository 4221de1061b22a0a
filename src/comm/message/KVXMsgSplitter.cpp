#include "comm/message/KVXMsgSplitter.h"

#include <algorithm>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

using namespace MsgFragmentMarker;

void TKVXMsgSplitter::SetMaxMsgSize(int32_t AMaxMsgSize) {
  KVX_ASSERT(AMaxMsgSize > 0, "ms");
  FMaxMsgSize = AMaxMsgSize;
}

TKVXBytesArray TKVXMsgSplitter::Split(const TKVXBytes& AMsg) const {
  TKVXBytesArray result;
  if (AMsg.empty()) return result;
  const size_t maxSize = size_t(FMaxMsgSize);
  const size_t count = (AMsg.size() + maxSize - 1) / maxSize;
  if (count == 1) {
    // The receiver would take it for a fragment.
    KVX_ASSERT(AMsg[0] != CNormalMore && AMsg[0] != CHighMore, "x");
    result.push_back(AMsg);
    return result;
  }

  const bool lowerCase = AMsg[0] >= 'a' && AMsg[0] <= 'z';
  const uint8_t more = lowerCase ? CNormalMore : CHighMore;
  const uint8_t last = lowerCase ? CNormalLast : CHighLast;
  result.reserve(count);
  for (size_t offset = 0; offset < AMsg.size(); offset += maxSize) {
    const size_t len = std::min(maxSize, AMsg.size() - offset);
    TKVXBytes& fragment = result.emplace_back();
    fragment.reserve(len + 1);
    fragment.push_back(offset + len == AMsg.size() ? last : more);
    fragment.insert(fragment.end(), AMsg.begin() + offset, AMsg.begin() + offset + len);
  }
  return result;
}

}  // namespace kvx
