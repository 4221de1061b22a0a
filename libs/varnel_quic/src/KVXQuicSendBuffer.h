// The bytes of one stream from queued to acknowledged. The QUIC engine keeps pointers into the
// unacknowledged bytes for retransmission, so a chunk never moves until it is acknowledged.
// Loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <ngtcp2/ngtcp2.h>

namespace kvx::quic {

class TQuicSendBuffer {
 public:
  void Append(std::vector<uint8_t>&& AChunk);
  // Up to AMax vectors over the bytes not yet handed out; returns their count.
  size_t Unsent(ngtcp2_vec* AVecs, size_t AMax) const;
  uint64_t UnsentBytes() const { return FEnd - FSent; }
  // The engine took ALength bytes from the front of Unsent.
  void MarkSent(size_t ALength);
  // The peer acknowledged [AOffset, AOffset + ALength); returns the bytes released.
  uint64_t Ack(uint64_t AOffset, uint64_t ALength);
  // Releases everything (stream gone); returns the bytes released.
  uint64_t Clear();
  uint64_t Held() const { return FEnd - FBase; }

 private:
  std::deque<std::vector<uint8_t>> FChunks;
  uint64_t FBase = 0;  // stream offset of FChunks.front()
  uint64_t FSent = 0;
  uint64_t FEnd = 0;
  uint64_t FAcked = 0;
  size_t FSentChunk = 0;    // chunk holding offset FSent
  size_t FSentInChunk = 0;  // position of FSent in it
};

}  // namespace kvx::quic
