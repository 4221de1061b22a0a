#include "config/credentials/SCryptROMix.h"

#include <cstring>
#include <limits>
#include <memory>

#include <openssl/crypto.h>

#include "config/credentials/SCrypt.h"

namespace kvx {

namespace {

inline uint32_t Rotl(uint32_t a, int b) { return (a << b) | (a >> (32 - b)); }

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// X := Salsa20/8(X xor A xor B). The state stays in locals so the rounds run in registers.
inline void SalsaXor2(uint32_t* __restrict X, const uint32_t* __restrict A,
                      const uint32_t* __restrict B) {
  uint32_t in[16];
  for (int i = 0; i < 16; ++i) in[i] = X[i] ^ A[i] ^ B[i];
  uint32_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6],
           x7 = in[7], x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12],
           x13 = in[13], x14 = in[14], x15 = in[15];
  for (int i = 0; i < 8; i += 2) {
    x4 ^= Rotl(x0 + x12, 7);
    x8 ^= Rotl(x4 + x0, 9);
    x12 ^= Rotl(x8 + x4, 13);
    x0 ^= Rotl(x12 + x8, 18);
    x9 ^= Rotl(x5 + x1, 7);
    x13 ^= Rotl(x9 + x5, 9);
    x1 ^= Rotl(x13 + x9, 13);
    x5 ^= Rotl(x1 + x13, 18);
    x14 ^= Rotl(x10 + x6, 7);
    x2 ^= Rotl(x14 + x10, 9);
    x6 ^= Rotl(x2 + x14, 13);
    x10 ^= Rotl(x6 + x2, 18);
    x3 ^= Rotl(x15 + x11, 7);
    x7 ^= Rotl(x3 + x15, 9);
    x11 ^= Rotl(x7 + x3, 13);
    x15 ^= Rotl(x11 + x7, 18);

    x1 ^= Rotl(x0 + x3, 7);
    x2 ^= Rotl(x1 + x0, 9);
    x3 ^= Rotl(x2 + x1, 13);
    x0 ^= Rotl(x3 + x2, 18);
    x6 ^= Rotl(x5 + x4, 7);
    x7 ^= Rotl(x6 + x5, 9);
    x4 ^= Rotl(x7 + x6, 13);
    x5 ^= Rotl(x4 + x7, 18);
    x11 ^= Rotl(x10 + x9, 7);
    x8 ^= Rotl(x11 + x10, 9);
    x9 ^= Rotl(x8 + x11, 13);
    x10 ^= Rotl(x9 + x8, 18);
    x12 ^= Rotl(x15 + x14, 7);
    x13 ^= Rotl(x12 + x15, 9);
    x14 ^= Rotl(x13 + x12, 13);
    x15 ^= Rotl(x14 + x13, 18);
  }
  X[0] = in[0] + x0;
  X[1] = in[1] + x1;
  X[2] = in[2] + x2;
  X[3] = in[3] + x3;
  X[4] = in[4] + x4;
  X[5] = in[5] + x5;
  X[6] = in[6] + x6;
  X[7] = in[7] + x7;
  X[8] = in[8] + x8;
  X[9] = in[9] + x9;
  X[10] = in[10] + x10;
  X[11] = in[11] + x11;
  X[12] = in[12] + x12;
  X[13] = in[13] + x13;
  X[14] = in[14] + x14;
  X[15] = in[15] + x15;
}

// Out := BlockMix(In xor V) for 2r blocks of 16 words; V may be the zero block set Zero (first
// loop of ROMix), which costs the same as the xor and keeps one code path. Even blocks go to
// the first half of Out, odd ones to the second.
inline void BlockMixXor(const uint32_t* __restrict In, const uint32_t* __restrict V,
                        uint32_t* __restrict Out, size_t r) {
  uint32_t X[16];
  const size_t last = (2 * r - 1) * 16;
  for (int k = 0; k < 16; ++k) X[k] = In[last + k] ^ V[last + k];
  for (size_t i = 0; i < r; ++i) {
    SalsaXor2(X, In + 32 * i, V + 32 * i);
    std::memcpy(Out + 16 * i, X, 64);
    SalsaXor2(X, In + 32 * i + 16, V + 32 * i + 16);
    std::memcpy(Out + 16 * (r + i), X, 64);
  }
}

// The first loop has nothing to mix in: the same BlockMix without the second operand.
inline void SalsaXor1(uint32_t* __restrict X, const uint32_t* __restrict A) {
  static const uint32_t Zero[16] = {};
  SalsaXor2(X, A, Zero);
}

inline void BlockMix(const uint32_t* __restrict In, uint32_t* __restrict Out, size_t r) {
  uint32_t X[16];
  std::memcpy(X, In + (2 * r - 1) * 16, 64);
  for (size_t i = 0; i < r; ++i) {
    SalsaXor1(X, In + 32 * i);
    std::memcpy(Out + 16 * i, X, 64);
    SalsaXor1(X, In + 32 * i + 16);
    std::memcpy(Out + 16 * (r + i), X, 64);
  }
}

int64_t SaturatingPow2(int e) {
  return e >= 62 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << e);
}

int64_t SaturatingMul(int64_t a, int64_t b) {
  if (a != 0 && b > std::numeric_limits<int64_t>::max() / a)
    return std::numeric_limits<int64_t>::max();
  return a * b;
}

}  // namespace

void ScryptROMix(uint8_t* ABlock, size_t ALength, int ACostFactor, int ABlockSizeFactor) {
  if (ALength % 128 != 0) throw EScryptException("ROMix input is not multiple of 128-bytes");
  if (ACostFactor <= 0)
    throw EScryptException(
        EKVXException::CreateFmt("CostFactor %d must be greater than zero", ACostFactor));
  if (ACostFactor >= 16 * ABlockSizeFactor)
    throw EScryptException(EKVXException::CreateFmt("CostFactor %d must be less than 16r (%d)",
                                                    ACostFactor, 16 * ABlockSizeFactor));
  const int64_t n = SaturatingPow2(ACostFactor);
  const int64_t bytes = SaturatingMul(SaturatingMul(n, ABlockSizeFactor), 128);
  if (bytes > ScryptMaxMemoryBytes)
    throw EScryptException(EKVXException::CreateFmt(
        "Parameters N (%d) and r (%d) use exceed available memory usage (%d bytes)", n,
        ABlockSizeFactor, bytes));

  const size_t r = size_t(ABlockSizeFactor);
  const size_t words = 32 * r;  // one block of 128 * r bytes
  const size_t N = size_t(n);
  // V holds the N intermediate blocks followed by two working blocks.
  std::unique_ptr<uint32_t[]> mem(new uint32_t[(N + 2) * words]);
  uint32_t* V = mem.get();
  uint32_t* X = V + N * words;
  uint32_t* Y = X + words;

  for (size_t k = 0; k < words; ++k) V[k] = LoadLE32(ABlock + 4 * k);
  // First loop: each block is the BlockMix of the one before, written in place.
  for (size_t i = 0; i + 1 < N; ++i) BlockMix(V + i * words, V + (i + 1) * words, r);
  BlockMix(V + (N - 1) * words, X, r);
  // Second loop, two steps per round so X and Y swap roles without copies.
  const size_t mask = N - 1;
  const size_t lastBlock = (2 * r - 1) * 16;
  for (size_t i = 0; i < N; i += 2) {
    BlockMixXor(X, V + (X[lastBlock] & mask) * words, Y, r);
    BlockMixXor(Y, V + (Y[lastBlock] & mask) * words, X, r);
  }
  for (size_t k = 0; k < words; ++k) StoreLE32(ABlock + 4 * k, X[k]);
  OPENSSL_cleanse(V, (N + 2) * words * sizeof(uint32_t));
}

}  // namespace kvx
