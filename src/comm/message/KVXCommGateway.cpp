/*
 * Places comm addresses in object-id bands. It tests whether an address is a fixed service end
 * point and derives a site's content address from a registration index. It draws a new multicast
 * group address from a counter shared by its callers, and refuses ids that would fall outside the
 * site's group range. It also builds the loop-detected error text from both addresses.
 */
#include "comm/message/KVXCommGateway.h"

#include <atomic>
#include <limits>

#include <fmt/format.h>

namespace kvx {

namespace {
constexpr int32_t CServiceBandFirst = 1000;
constexpr int32_t CServiceBandLast = 66535;
constexpr uint32_t CContentBandFirst = 132072;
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

TKVXCommAddress NewMulticastCommAddress(int32_t ASiteId, std::atomic<uint32_t>& ACounter) {
  const uint32_t n = ACounter.fetch_add(1, std::memory_order_relaxed) + 1;
  // Checked, not wrapped: a wrapped id would address another site's group.
  const int64_t id = int64_t(ASiteId) * CMulticastSiteStride + CMulticastBandFirst + n;
  if (ASiteId < 0 || ASiteId > CMaxSiteID || n > uint32_t(CMulticastSiteStride) ||
      id > std::numeric_limits<int32_t>::max())
    throw EKVXException::CreateFmt("no multicast address for site %d (group %u)", ASiteId, n);
  return MakeCommAddress(0, static_cast<int32_t>(id));
}

}  // namespace kvx
