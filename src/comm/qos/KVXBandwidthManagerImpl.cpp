/*
 * Splits each direction's accepted rate among its consumers whenever a QoS result arrives. AllocBw
 * caps the measured maximum with the configured cap, takes off the state's reserve, and offers
 * each consumer in turn an equal share of what is left. The caps are atomics, so GetMaxBw and
 * SetMaxBw need no lock.
 */
#include "comm/qos/KVXBandwidthManagerImpl.h"

#include <fmt/printf.h>

#include "comm/qos/KVXListSnapshot.h"
#include "comm/qos/KVXQosNetworkInfo.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

// "%dKb %d%%": kilobits, and the share of AMax.
std::string AmountText(uint64_t AAmount, uint64_t AMax) {
  return fmt::sprintf("%dKb %d%%", AAmount / 128, AMax == 0 ? 0 : AAmount * 100 / AMax);
}

}  // namespace

uint32_t BandwidthAfterReserve(uint32_t AMax, uint32_t AReservePercent) {
  // Works in 64 bits so that AMax times up to 100 cannot overflow.
  const uint64_t scaled = uint64_t(AMax) * (100 - AReservePercent);
  uint64_t result = scaled / 100;
  const uint64_t rest = scaled % 100;
  // Rounds half to even. E.g. 1001 with 15 % gives 85085/100 with rest 85, so 851. 10 with 15 %
  // gives 8.5, and 8 is even, so 8. 2 with 25 % gives 1.5, so 2.
  if (rest > 50 || (rest == 50 && (result & 1) != 0)) ++result;
  return uint32_t(result);
}

uint32_t BandwidthReservePercent(uint8_t AState) {
  switch (AState) {
    case nsMedium:
      return 15;
    case nsBad:
      return 25;
    default:
      return 0;
  }
}

TKVXBandwidthManager::TKVXBandwidthManager()
    : FUpConsumers(NewInterfaceList()), FDownConsumers(NewInterfaceList()) {}

void TKVXBandwidthManager::Add(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer,
                               TKVXBandwidthDirection AType) {
  KVX_ASSERT(
      AType == TKVXBandwidthDirection::bwUpload || AType == TKVXBandwidthDirection::bwDownload,
      "unknown type");
  (AType == TKVXBandwidthDirection::bwUpload ? FUpConsumers : FDownConsumers)->Add(ABwConsumer);
}

void TKVXBandwidthManager::Remove(const TKVXPtr<IKVXBandwidthConsumer>& ABwConsumer) {
  FUpConsumers->Remove(ABwConsumer);
  FDownConsumers->Remove(ABwConsumer);
}

std::atomic<uint32_t>& TKVXBandwidthManager::Cap(TKVXBandwidthDirection AType) {
  KVX_ASSERT(
      AType == TKVXBandwidthDirection::bwUpload || AType == TKVXBandwidthDirection::bwDownload,
      "unknown type");
  return AType == TKVXBandwidthDirection::bwUpload ? FMaxUpBw : FMaxDownBw;
}

uint32_t TKVXBandwidthManager::GetMaxBw(TKVXBandwidthDirection AType) { return Cap(AType); }

void TKVXBandwidthManager::SetMaxBw(TKVXBandwidthDirection AType, uint32_t ABw) {
  Cap(AType) = ABw;
}

// The current rates are not used; only the two analyses drive allocation.
void TKVXBandwidthManager::HandleQoSResults(const TKVXNetworkFlowAnalysis& AUpload,
                                            const TKVXNetworkFlowAnalysis& ADownload, int32_t,
                                            int32_t) {
  AllocBw(TKVXBandwidthDirection::bwUpload, AUpload);
  AllocBw(TKVXBandwidthDirection::bwDownload, ADownload);
}

void TKVXBandwidthManager::AllocBw(TKVXBandwidthDirection AType,
                                   const TKVXNetworkFlowAnalysis& AAnalysis) {
  uint32_t max = AAnalysis.Max;
  const uint32_t cap = Cap(AType);
  // A cap of 0 means none; otherwise the smaller of the cap and the measured maximum is shared.
  if (cap != 0 && cap < max) max = cap;
  const uint32_t reserve = BandwidthReservePercent(AAnalysis.State);
  uint32_t available = BandwidthAfterReserve(max, reserve);

  const auto consumers = ListSnapshot<IKVXBandwidthConsumer>(
      *(AType == TKVXBandwidthDirection::bwUpload ? FUpConsumers : FDownConsumers));
  const bool debug = FDebug;
  std::string pieces;
  const size_t n = consumers.size();
  for (size_t i = 0; i < n; ++i) {
    // Each consumer is offered the remainder divided by the consumers still to serve, so unused
    // rate passes on. E.g. with 900 among three, the first is offered 300; if it takes 100, the
    // second is offered 400.
    const uint32_t offer = available / uint32_t(n - i);
    const uint32_t consumed = consumers[i]->UpdateConsumedBandwidth({offer, AAnalysis.State});
    // A consumer claiming more than is left brings the remainder to 0 instead of underflowing it.
    if (consumed != 0) available -= consumed < available ? consumed : available;
    if (debug) pieces += fmt::sprintf("%d=%s ", i, AmountText(consumed, max));
  }
  if (debug)
    UtilsLogInfo(this, "%s.AllocBw(%s) max=%dKb %s reserved=%d%% unused=%s %s",
                 "TKVXBandwidthManager",
                 AType == TKVXBandwidthDirection::bwUpload ? "bwUpload" : "bwDownload", max / 128,
                 AAnalysis.State <= nsBad ? QoSStateToText(AAnalysis.State) : "?", reserve,
                 AmountText(available, max), pieces);
}

}  // namespace kvx
