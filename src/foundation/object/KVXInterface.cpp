/*
 * Formats a GUID in its braced upper-case text form and hashes it for unordered containers.
 */
#include "foundation/object/KVXInterface.h"

#include <fmt/format.h>

namespace kvx {

std::string TKVXGuid::ToString() const {
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}",
                     D1, D2, D3, D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
}

size_t TKVXGuidHash::operator()(const TKVXGuid& g) const noexcept {
  uint64_t h = (uint64_t(g.D1) << 32) ^ (uint64_t(g.D2) << 16) ^ g.D3;
  // Each D4 byte is mixed in after a multiply, so the byte order changes the hash.
  for (auto b : g.D4) h = h * 1099511628211ULL ^ b;
  return size_t(h);
}

}  // namespace kvx
