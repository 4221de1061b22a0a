/*
 * Holds a serialized request as a byte array with one read/write position, as a stream the
 * transport reads. Seek keeps that position within 0..size, so Read never starts past the data.
 * Every array the content leaves behind, on growth or on destruction, is zeroed first.
 */
#include "config/credentials/KVXRequestStream.h"

#include <algorithm>
#include <cstring>

#include "config/credentials/KVXSecureString.h"

namespace kvx {

TKVXMemoryRequestStream::TKVXMemoryRequestStream(std::string_view AContent)
    : FBytes(AContent.begin(), AContent.end()) {}

TKVXMemoryRequestStream::~TKVXMemoryRequestStream() { WipeBytes(FBytes); }

int64_t TKVXMemoryRequestStream::Read(void* ABuffer, int64_t ACount) {
  // Copies what is left, capped by ACount and never negative: size 10, position 7 and ACount 5
  // give 3; a negative ACount gives 0.
  const int64_t n = std::clamp<int64_t>(GetSize() - FPosition, 0, std::max<int64_t>(ACount, 0));
  if (n > 0) std::memcpy(ABuffer, FBytes.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TKVXMemoryRequestStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  const size_t end = size_t(FPosition + ACount);
  if (end > FBytes.size()) {
    // Grow into a new array so the old one can be zeroed rather than left to the allocator.
    TKVXBytes grown(std::max(end, FBytes.size() * 2));
    grown.resize(end);
    std::copy(FBytes.begin(), FBytes.end(), grown.begin());
    // The old array is wiped before the swap hands it to the temporary that frees it.
    WipeBytes(FBytes);
    FBytes.swap(grown);
  }
  std::memcpy(FBytes.data() + FPosition, ABuffer, size_t(ACount));
  FPosition += ACount;
  return ACount;
}

int64_t TKVXMemoryRequestStream::Seek(int64_t AOffset, TKVXSeekOrigin AOrigin) {
  int64_t base = 0;
  if (AOrigin == TKVXSeekOrigin::soCurrent) base = FPosition;
  if (AOrigin == TKVXSeekOrigin::soEnd) base = GetSize();
  // From the end, offset -3 on size 10 gives 7; any result outside 0..size is pulled to the nearer
  // bound.
  FPosition = std::clamp<int64_t>(base + AOffset, 0, GetSize());
  return FPosition;
}

}  // namespace kvx
