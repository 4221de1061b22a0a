/*
 * Converts network flow reports to and from the little-endian byte form exchanged with the peer,
 * and writes flows, analyses and QoS states as text. Bytes 0 to 7 hold the high-priority download
 * flow, 8 to 15 the normal one, each bandwidth then sequence number, 16 to 19 the upload maximum
 * and 20 the upload state.
 */
#include "comm/qos/KVXQosNetworkInfo.h"

#include <fmt/printf.h>

#include "foundation/containers/KVXBytes.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

void PutFlow(uint8_t* p, const TKVXNetworkFlowInfo& AFlow) {
  PutUInt32LE(p, uint32_t(AFlow.Bandwidth));
  PutUInt32LE(p + 4, AFlow.SequenceNumber);
}

TKVXNetworkFlowInfo GetFlow(const uint8_t* p) {
  const auto bandwidth = int32_t(GetUInt32LE(p));
  // A bandwidth whose top bit is set reads as negative and becomes 0.
  return {bandwidth < 0 ? 0 : bandwidth, GetUInt32LE(p + 4)};
}

}  // namespace

std::string_view QoSStateToText(uint8_t AState) {
  static constexpr std::string_view texts[] = {"Optimal", "Medium", "Bad"};
  // Asserts "us" for a state above bad, as the tables only have entries for the three states.
  KVX_ASSERT(AState <= nsBad, "us");
  return texts[AState];
}

std::string_view QoSStateToResourceId(uint8_t AState) {
  static constexpr std::string_view ids[] = {"RSQoSOptimal", "RSQoSMedium", "RSQoSBad"};
  KVX_ASSERT(AState <= nsBad, "us");
  return ids[AState];
}

std::string TKVXNetworkFlowInfo::ToString() const {
  // Unsigned values widened so that %d writes them unsigned.
  return fmt::sprintf("bw=%d SequenceNumber=%d", Bandwidth, uint64_t(SequenceNumber));
}

std::string NetworkFlowAnalysisToString(const TKVXNetworkFlowAnalysis& AAnalysis) {
  return fmt::sprintf("max=%d state=%s", uint64_t(AAnalysis.Max), QoSStateToText(AAnalysis.State));
}

std::array<uint8_t, TKVXUpDownNetworkFlowsInfo::CSize> TKVXUpDownNetworkFlowsInfo::ToBytes() const {
  // Zero-filled, so any byte past the state is always 0 on the wire.
  std::array<uint8_t, CSize> bytes{};
  PutFlow(bytes.data(), DownloadHigh);
  PutFlow(bytes.data() + 8, DownloadNormal);
  PutUInt32LE(bytes.data() + 16, Upload.Max);
  bytes[20] = Upload.State;
  return bytes;
}

std::optional<TKVXUpDownNetworkFlowsInfo> TKVXUpDownNetworkFlowsInfo::FromBytes(
    std::span<const uint8_t> ABytes) {
  // Only a buffer of exactly CSize bytes with a known state is read; anything else gives nullopt.
  if (ABytes.size() != size_t(CSize) || ABytes[20] > nsBad) return std::nullopt;
  TKVXUpDownNetworkFlowsInfo info;
  info.DownloadHigh = GetFlow(ABytes.data());
  info.DownloadNormal = GetFlow(ABytes.data() + 8);
  info.Upload = {GetUInt32LE(ABytes.data() + 16), ABytes[20]};
  return info;
}

std::string TKVXUpDownNetworkFlowsInfo::ToString() const {
  return fmt::sprintf("dl-high: %s dl-normal: %s upload: %s", DownloadHigh.ToString(),
                      DownloadNormal.ToString(), NetworkFlowAnalysisToString(Upload));
}

}  // namespace kvx
