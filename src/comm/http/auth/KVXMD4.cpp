/*
 * Computes the MD4 digest in one call. Whole 64-byte blocks of the input go straight through
 * Block. The remainder is copied into a zeroed tail buffer with the padding and the bit length,
 * and the four state words are then written out little-endian as the 16-byte digest. The running
 * state lives only in MD4's local array.
 */
#include "comm/http/auth/KVXMD4.h"

#include <cstring>

namespace kvx {
namespace {

uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

// Folds one 64-byte block into AState: the bytes are read as sixteen little-endian words, three
// rounds mix them into copies of the state, and the copies are added back at the end.
void Block(uint32_t AState[4], const uint8_t ABlock[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(ABlock[4 * i]) | uint32_t(ABlock[4 * i + 1]) << 8 |
           uint32_t(ABlock[4 * i + 2]) << 16 | uint32_t(ABlock[4 * i + 3]) << 24;
  uint32_t a = AState[0], b = AState[1], c = AState[2], d = AState[3];
  // Round 1: F, word order 0..15, shifts 3 7 11 19.
  static constexpr int s1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = Rotl(a + F(b, c, d) + x[i], s1[i % 4]);
    // The four names rotate instead of the steps being unrolled: the new value becomes b and the
    // old d takes the place of a, which is the register order the next MD4 step works on.
    a = d, d = c, c = b, b = t;
  }
  // Round 2: G, words by column, constant 0x5A827999, shifts 3 5 9 13.
  static constexpr int order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int s2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = Rotl(a + G(b, c, d) + x[order2[i]] + 0x5A827999u, s2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  // Round 3: H, bit-reversed word order, constant 0x6ED9EBA1, shifts 3 9 11 15.
  static constexpr int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static constexpr int s3[4] = {3, 9, 11, 15};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = Rotl(a + H(b, c, d) + x[order3[i]] + 0x6ED9EBA1u, s3[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  AState[0] += a, AState[1] += b, AState[2] += c, AState[3] += d;
}

}  // namespace

std::array<uint8_t, 16> MD4(std::string_view AData) {
  uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  const auto* p = reinterpret_cast<const uint8_t*>(AData.data());
  size_t left = AData.size();
  for (; left >= 64; left -= 64, p += 64) Block(state, p);
  // Padding: 0x80, zeros to 56 mod 64, then the bit length (64 bits, little-endian).
  uint8_t tail[128] = {};
  std::memcpy(tail, p, left);
  tail[left] = 0x80;
  // The 0x80 byte and the 8-byte length fit in one block only while left is under 56. With 55
  // bytes left, the length goes at 56..63 of a 64-byte tail; with 56 bytes left, it moves to
  // 120..127 of a 128-byte tail.
  const size_t tailSize = left < 56 ? 64 : 128;
  const uint64_t bits = uint64_t(AData.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = uint8_t(bits >> (8 * i));
  Block(state, tail);
  if (tailSize == 128) Block(state, tail + 64);
  std::array<uint8_t, 16> digest;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state[i] >> (8 * j));
  return digest;
}

}  // namespace kvx
