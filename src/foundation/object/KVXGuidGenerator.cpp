/*
 * Builds a random version 4 GUID, packing 16 OpenSSL bytes big-endian into D1 to D3 and the last
 * eight into D4.
 */
#include "foundation/object/KVXGuidGenerator.h"

#include <openssl/rand.h>

#include "foundation/reports/KVXException.h"

namespace kvx {

TKVXGuid NewRandomGuid() {
  uint8_t b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw EKVXException("No random bytes for a new GUID");
  // For example 0xAB becomes 0x4B; the high nibble carries the version.
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // variant 1
  TKVXGuid g;
  g.D1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  g.D2 = uint16_t(b[4] << 8 | b[5]);
  g.D3 = uint16_t(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
  return g;
}

}  // namespace kvx
