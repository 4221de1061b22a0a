/*
 * Tracks a stream's outgoing bytes as a deque of chunks with stream offsets FBase <= FAcked <=
 * FSent <= FEnd. Append raises FEnd, Unsent and MarkSent hand bytes to the engine and advance
 * FSent, and Ack pops whole chunks once acknowledged. Chunks leave only from the front, so
 * pointers into the rest stay valid.
 */
#include "KVXQuicSendBuffer.h"

#include <algorithm>

namespace kvx::quic {

void TQuicSendBuffer::Append(std::vector<uint8_t>&& AChunk) {
  if (AChunk.empty()) return;
  FEnd += AChunk.size();
  FChunks.push_back(std::move(AChunk));
}

size_t TQuicSendBuffer::Unsent(ngtcp2_vec* AVecs, size_t AMax) const {
  size_t n = 0;
  size_t skip = FSentInChunk;
  for (size_t i = FSentChunk; i < FChunks.size() && n < AMax; ++i) {
    auto& chunk = FChunks[i];
    // The first vector starts inside the partly sent chunk; the later ones start at the beginning
    // of their chunk.
    AVecs[n].base = const_cast<uint8_t*>(chunk.data()) + skip;
    AVecs[n].len = chunk.size() - skip;
    ++n;
    skip = 0;
  }
  return n;
}

void TQuicSendBuffer::MarkSent(size_t ALength) {
  FSent += ALength;
  while (ALength > 0 && FSentChunk < FChunks.size()) {
    size_t left = FChunks[FSentChunk].size() - FSentInChunk;
    size_t take = std::min(left, ALength);
    ALength -= take;
    FSentInChunk += take;
    if (FSentInChunk == FChunks[FSentChunk].size()) {
      ++FSentChunk;
      FSentInChunk = 0;
    }
  }
}

uint64_t TQuicSendBuffer::Ack(uint64_t AOffset, uint64_t ALength) {
  // FAcked only grows and is capped at FSent.
  FAcked = std::max(FAcked, std::min(AOffset + ALength, FSent));
  uint64_t released = 0;
  // A chunk goes only once acknowledged to its end; e.g. with chunks of 100 and 50 and FAcked at
  // 110, 100 bytes are released and the second chunk stays.
  while (!FChunks.empty() && FBase + FChunks.front().size() <= FAcked) {
    size_t size = FChunks.front().size();
    FBase += size;
    released += size;
    FChunks.pop_front();
    // A popped chunk lies wholly below FSent, so FSentChunk is at least 1 here and shifts with the
    // deque's front.
    --FSentChunk;
  }
  return released;
}

uint64_t TQuicSendBuffer::Clear() {
  uint64_t released = FEnd - FBase;
  FChunks.clear();
  FBase = FSent = FAcked = FEnd;
  FSentChunk = FSentInChunk = 0;
  return released;
}

}  // namespace kvx::quic
