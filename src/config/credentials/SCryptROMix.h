#pragma once
// The memory-hard core of scrypt (RFC 7914 sections 3 to 5), on 32-bit words.

#include <cstddef>
#include <cstdint>

namespace kvx {

// The most memory one derivation may use (the mixing array of 128 * r * 2^CostFactor bytes).
constexpr int64_t ScryptMaxMemoryBytes = 2147483646;

// Replaces the 128 * r bytes at ABlock by scryptROMix(r, ABlock, 2^CostFactor). Raises
// EScryptException for a bad length or cost.
void ScryptROMix(uint8_t* ABlock, size_t ALength, int ACostFactor, int ABlockSizeFactor);

}  // namespace kvx
