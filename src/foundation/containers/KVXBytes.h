#pragma once
// The byte array of the comm layer and of buffers.

#include <cstdint>
#include <memory>
#include <vector>

namespace kvx {

using TKVXBytes = std::vector<uint8_t>;

// A byte array shared between its holders, as views of it keep it alive: a view sees changes of
// its contents, and a holder that replaces its own array leaves the views on the old one.
using TKVXSharedBytes = std::shared_ptr<TKVXBytes>;

inline TKVXSharedBytes MakeSharedBytes(TKVXBytes ABytes) {
  return std::make_shared<TKVXBytes>(std::move(ABytes));
}

// Little-endian integers in place, as the comm formats lay them out.
inline void PutUInt16LE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutUInt32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t GetUInt16LE(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetUInt32LE(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace kvx
