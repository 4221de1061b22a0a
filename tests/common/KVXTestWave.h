#pragma once
// Test sound files: a mono 16-bit PCM WAVE file written byte by byte from its layout, not by the
// sound library the code under test reads it with.

#include <cstdint>
#include <fstream>
#include <string>

namespace kvx::test {

inline std::string WriteTestWave(const std::string& APath, uint32_t ARate, uint32_t ASamples) {
  std::ofstream out(APath, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + ASamples * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(ARate), u32(ARate * 2), u16(2), u16(16);
  out << "data";
  u32(ASamples * 2);
  for (uint32_t i = 0; i < ASamples; ++i) u16(uint16_t((i % 40) * 800));  // a 200 Hz saw at 8 kHz
  return APath;
}

}  // namespace kvx::test
