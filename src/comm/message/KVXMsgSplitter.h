#pragma once
// Cuts a message into fragments for layers that carry bounded chunks. No shared state.
//
// A fragment is a marker byte and 1..max bytes of the message: "x"/"y" (more/last) for a message
// whose first byte is a lower-case ASCII letter (normal priority), "X"/"Y" for any other (high
// priority), so the receiver reassembles the two classes apart. A message that fits into one
// fragment is sent unchanged; it must not start with "x" or "X".

#include <cstdint>
#include <vector>

#include "foundation/containers/KVXBytes.h"

namespace kvx {

using TKVXBytesArray = std::vector<TKVXBytes>;

namespace MsgFragmentMarker {
constexpr uint8_t CNormalMore = 'x';
constexpr uint8_t CNormalLast = 'y';
constexpr uint8_t CHighMore = 'X';
constexpr uint8_t CHighLast = 'Y';
}  // namespace MsgFragmentMarker

class TKVXMsgSplitter {
 public:
  static constexpr int32_t CDefaultMaxMsgSize = 512;

  void SetMaxMsgSize(int32_t AMaxMsgSize);
  int32_t GetMaxMsgSize() const { return FMaxMsgSize; }
  // No fragment for an empty message.
  TKVXBytesArray Split(const TKVXBytes& AMsg) const;

 private:
  int32_t FMaxMsgSize = CDefaultMaxMsgSize;
};

}  // namespace kvx
