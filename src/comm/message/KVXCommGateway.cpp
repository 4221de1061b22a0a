#include "comm/message/KVXCommGateway.h"

#include <atomic>

#include <fmt/format.h>

namespace kvx {

namespace {
constexpr int32_t CServiceBandFirst = 1000;
constexpr int32_t CServiceBandLast = 66535;
constexpr uint32_t CContentBandFirst = 132072;
constexpr uint32_t CMulticastBandFirst = 197608;
constexpr uint32_t CMulticastSiteStride = 20000;

std::atomic<uint32_t> GMulticastCounter{0};
}  // namespace

EKVXGatewayLoopDetected::EKVXGatewayLoopDetected(const TKVXCommAddress& ASource,
                                                 const TKVXCommAddress& ADestination)
    : EKVXException(fmt::format("Msg loop detected src={} dst={}", ASource.ToString(),
                                ADestination.ToString())) {}

bool IsServiceCommAddress(const TKVXCommAddress& AAddress) {
  return AAddress.ObjId >= CServiceBandFirst && AAddress.ObjId <= CServiceBandLast;
}

// Unsigned arithmetic: out-of-range inputs wrap instead of overflowing a signed integer.
TKVXCommAddress MakeServiceCommAddress(int32_t ASiteId, int32_t AIndex) {
  return MakeCommAddress(ASiteId, static_cast<int32_t>(CContentBandFirst + uint32_t(AIndex)));
}

TKVXCommAddress NewMulticastCommAddress(int32_t ASiteId) {
  const uint32_t n = GMulticastCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  return MakeCommAddress(
      0, static_cast<int32_t>(uint32_t(ASiteId) * CMulticastSiteStride + CMulticastBandFirst + n));
}

}  // namespace kvx
