#pragma once
// Cuts a message into fragments for layers that carry bounded chunks. No shared state.
//
// A fragment is a marker byte and 1..max bytes of the message: "x"/"y" (more/last) for a message
// whose first byte is a lower-case ASCII letter (normal priority), "X"/"Y" for any other (high
// priority), so the receiver reassembles the two classes apart. A message that fits into one
// fragment is sent unchanged; it must not start with "x" or "X".

#include <cstdint>
#include <span>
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

// One fragment as it goes on the wire: the marker, then the content, a view of the message.
struct TKVXMsgFragment {
  uint8_t Marker = 0;  // 0: the whole message, sent unchanged without a marker
  std::span<const uint8_t> Content;

  size_t WireLength() const { return Content.size() + (Marker ? 1 : 0); }
  // The packet in one array (for layers that cannot write the two parts in one go).
  TKVXBytes ToBytes() const;
};

// The fragments of one message, computed on access; views of the message, which must outlive
// them.
class TKVXMsgFragments {
 public:
  TKVXMsgFragments(std::span<const uint8_t> AMsg, size_t AMaxSize);

  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  TKVXMsgFragment operator[](size_t AIndex) const;

  class iterator {
   public:
    using value_type = TKVXMsgFragment;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const TKVXMsgFragments* AOwner, size_t AIndex) : FOwner(AOwner), FIndex(AIndex) {}
    TKVXMsgFragment operator*() const { return (*FOwner)[FIndex]; }
    iterator& operator++() {
      ++FIndex;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++FIndex;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.FIndex == b.FIndex; }

   private:
    const TKVXMsgFragments* FOwner = nullptr;
    size_t FIndex = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, FCount}; }

 private:
  std::span<const uint8_t> FMsg;
  size_t FMaxSize;
  size_t FCount;
  uint8_t FMore = 0;
  uint8_t FLast = 0;
};

class TKVXMsgSplitter {
 public:
  static constexpr int32_t CDefaultMaxMsgSize = 512;

  void SetMaxMsgSize(int32_t AMaxMsgSize);
  int32_t GetMaxMsgSize() const { return FMaxMsgSize; }
  // No fragment for an empty message; views of AMsg, which must outlive them.
  TKVXMsgFragments Split(std::span<const uint8_t> AMsg) const;

 private:
  int32_t FMaxMsgSize = CDefaultMaxMsgSize;
};

}  // namespace kvx
