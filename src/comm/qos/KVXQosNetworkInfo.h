#pragma once
// Network states and the records of the QoS report exchanged with the peer every 100 ms.
// Values without shared state; any thread.
//
// Report layout, 21 bytes, little-endian: download high bandwidth (4, signed), its sequence
// number (4), download normal bandwidth (4, signed), its sequence number (4), upload max (4),
// upload state (1).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/object/KVXQoSAware.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

enum TNetworkState : uint8_t { nsOptimal = 0, nsMedium = 1, nsBad = 2 };

// "Optimal", "Medium", "Bad"; another value is an assertion ("us").
std::string_view QoSStateToText(uint8_t AState);
// The resource identifier of the state's translated text ("RSQoSOptimal", ...); assertion "us".
std::string_view QoSStateToResourceId(uint8_t AState);

// One measured flow: bytes per second, and the sequence number of the message last measured.
struct TKVXNetworkFlowInfo {
  int32_t Bandwidth = 0;
  uint32_t SequenceNumber = 0;

  // "bw=%d SequenceNumber=%d"
  std::string ToString() const;
};

// "max=%d state=%s"
std::string NetworkFlowAnalysisToString(const TKVXNetworkFlowAnalysis& AAnalysis);

// The QoS report: what this side downloads, and how it judges its upload.
struct TKVXUpDownNetworkFlowsInfo {
  static constexpr int CSize = 21;

  TKVXNetworkFlowInfo DownloadHigh;
  TKVXNetworkFlowInfo DownloadNormal;
  TKVXNetworkFlowAnalysis Upload;

  std::array<uint8_t, CSize> ToBytes() const;
  // Empty unless ABytes is exactly one report with a known state; a negative bandwidth reads 0.
  static std::optional<TKVXUpDownNetworkFlowsInfo> FromBytes(std::span<const uint8_t> ABytes);
  // "dl-high: %s dl-normal: %s upload: %s"
  std::string ToString() const;
};

// The peer's report contradicts what was sent.
KVX_DECLARE_EXCEPTION(EKVXQoSErrorException, EKVXException);

}  // namespace kvx
