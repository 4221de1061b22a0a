// A server chain as the QUIC client hands it over (leaf and intermediates in DER), checked by the
// TLS layer against an empty trust store: nothing may be accepted, whatever the bytes. Input:
// one byte of intermediate count (0-3), then each certificate as a 16-bit big-endian length and
// its bytes, the leaf first; the rest names the host.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "comm/tls/KVXClientSecureLayer.h"
#include "foundation/reports/KVXUtilsHooks.h"

using namespace kvx;

namespace {

struct TSetUp {
  TSetUp() { SetTrustedRootsFile("/nonexistent/kvx-fuzz-roots.pem"); }
};

bool TakeCert(std::span<const uint8_t>& AIn, TKVXBytes& AOut) {
  if (AIn.size() < 2) return false;
  const size_t length = size_t(AIn[0]) << 8 | AIn[1];
  if (AIn.size() < 2 + length) return false;
  AOut.assign(AIn.begin() + 2, AIn.begin() + 2 + long(length));
  AIn = AIn.subspan(2 + length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TSetUp setUp;
  static TKVXClientSecureLayer layer;
  std::span<const uint8_t> in(AData, ASize);
  if (in.empty()) return 0;
  const size_t count = in[0] % 4;
  in = in.subspan(1);
  TKVXBytes leaf;
  if (!TakeCert(in, leaf)) return 0;
  std::vector<TKVXBytes> intermediates(count);
  for (auto& cert : intermediates)
    if (!TakeCert(in, cert)) return 0;
  const std::string host(in.begin(), in.end());
  TKVXPeerVerdict verdict;
  if (layer.VerifyServerCertificate(leaf, intermediates, host, &verdict)) abort();
  if (verdict.Rejection == TKVXPeerRejection::prNone) abort();
  return 0;
}
