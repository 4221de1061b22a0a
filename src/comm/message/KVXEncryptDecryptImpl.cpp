#include "comm/message/KVXEncryptDecryptImpl.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kvx {

namespace {

// Bytes of one block of the XOR loop; the key's tail holds this many extra bytes.
constexpr size_t CBlock = 64;

typedef uint8_t TVector32 __attribute__((vector_size(32)));
typedef uint8_t TVector16 __attribute__((vector_size(16)));
typedef uint8_t TVector8 __attribute__((vector_size(8)));

template <class TVector>
[[gnu::always_inline]] inline void XorVector(uint8_t* AData, const uint8_t* AKey) {
  TVector d, k;
  std::memcpy(&d, AData, sizeof(TVector));
  std::memcpy(&k, AKey, sizeof(TVector));
  d ^= k;
  std::memcpy(AData, &d, sizeof(TVector));
}

// Two 32-byte vectors per block. Compiled twice: for AVX2 (one register each) and for the base
// instruction set (two SSE2 registers each); the choice is made at first use, never by an ifunc,
// whose resolver would run before the sanitizers' run-times start.
template <int>
[[gnu::always_inline]] inline void XorRunVectorsBody(uint8_t* AData, const uint8_t* AKey,
                                                     size_t ACount) {
  size_t i = 0;
  for (; i + CBlock <= ACount; i += CBlock) {
    XorVector<TVector32>(AData + i, AKey + i);
    XorVector<TVector32>(AData + i + 32, AKey + i + 32);
  }
  // The tail in halving steps, then bytes.
  if (i + 32 <= ACount) {
    XorVector<TVector32>(AData + i, AKey + i);
    i += 32;
  }
  if (i + 16 <= ACount) {
    XorVector<TVector16>(AData + i, AKey + i);
    i += 16;
  }
  if (i + 8 <= ACount) {
    XorVector<TVector8>(AData + i, AKey + i);
    i += 8;
  }
  for (; i < ACount; ++i) AData[i] ^= AKey[i];
}

void XorRunVectors(uint8_t* AData, const uint8_t* AKey, size_t ACount) {
  XorRunVectorsBody<0>(AData, AKey, ACount);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void XorRunAvx2(uint8_t* AData, const uint8_t* AKey,
                                                size_t ACount) {
  XorRunVectorsBody<1>(AData, AKey, ACount);
}

// One register per block. The head up to a 64-byte boundary of the data and the tail each take
// one masked step, so the data's loads and stores never straddle two cache lines.
__attribute__((target("avx512f,avx512bw,bmi2"))) inline void XorMasked(uint8_t* AData,
                                                                       const uint8_t* AKey,
                                                                       size_t ACount) {
  const __mmask64 m = _bzhi_u64(~0ULL, unsigned(ACount));
  const __m512i d = _mm512_maskz_loadu_epi8(m, AData);
  const __m512i k = _mm512_maskz_loadu_epi8(m, AKey);
  _mm512_mask_storeu_epi8(AData, m, _mm512_xor_si512(d, k));
}

__attribute__((target("avx512f,avx512bw,bmi2"))) void XorRunAvx512(uint8_t* AData,
                                                                   const uint8_t* AKey,
                                                                   size_t ACount) {
  size_t i = std::min(ACount, (CBlock - reinterpret_cast<uintptr_t>(AData) % CBlock) % CBlock);
  if (i > 0) XorMasked(AData, AKey, i);
  for (; i + CBlock <= ACount; i += CBlock) {
    const __m512i d = _mm512_load_si512(AData + i);
    const __m512i k = _mm512_loadu_si512(AKey + i);
    _mm512_store_si512(AData + i, _mm512_xor_si512(d, k));
  }
  if (i < ACount) XorMasked(AData + i, AKey + i, ACount - i);
}
#endif

using TXorRun = void (*)(uint8_t*, const uint8_t*, size_t);

TXorRun ChooseXorRun() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("bmi2"))
    return XorRunAvx512;
  if (__builtin_cpu_supports("avx2")) return XorRunAvx2;
#endif
  return XorRunVectors;
}

// Chosen at first use, so static initializers of other units may already XOR.
void XorRun(uint8_t* AData, const uint8_t* AKey, size_t ACount) {
  static const TXorRun run = ChooseXorRun();
  run(AData, AKey, ACount);
}

}  // namespace

TKVXXorKey::TKVXXorKey(std::span<const uint8_t> AKey) : FLength(AKey.size()) {
  if (AKey.empty()) return;
  // The key repeated over one block more, so a block read from any key position stays inside.
  FExtended.resize(FLength + CBlock);
  for (size_t i = 0; i < FExtended.size(); ++i) FExtended[i] = AKey[i % FLength];
}

void TKVXXorKey::Apply(std::span<uint8_t> AData, size_t AOffset) const {
  if (FLength == 0 || AData.empty()) return;
  size_t k = AOffset < FLength ? AOffset : AOffset % FLength;
  // A message shorter than the key is one run: no loop to set up.
  if (AData.size() <= FExtended.size() - k)
    return XorRun(AData.data(), FExtended.data() + k, AData.size());
  uint8_t* p = AData.data();
  size_t remaining = AData.size();
  while (remaining > 0) {
    // From key position k at least CBlock + 1 bytes can be read, so a run is whole blocks
    // (at least one) except the last.
    size_t n = std::min(remaining, FExtended.size() - k);
    if (n < remaining) n -= n % CBlock;
    XorRun(p, FExtended.data() + k, n);
    p += n;
    remaining -= n;
    k += n;  // past the key's end by less than the key and one block: no division needed
    while (k >= FLength) k -= FLength;
  }
}

void XorWithKey(std::span<uint8_t> AData, std::span<const uint8_t> AKey, size_t AOffset) {
  TKVXXorKey(AKey).Apply(AData, AOffset);
}

void TKVXXorEncrypter::EncryptFrom(std::span<uint8_t> ABuffer, size_t AOffset) {
  if (AOffset >= ABuffer.size()) return;
  FKey.Apply(ABuffer.subspan(AOffset), AOffset);
}

}  // namespace kvx
