#pragma once
// The key of a QUIC channel: one channel per logical channel, reliability and priority. A value.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "comm/message/KVXMsgCommon.h"

namespace kvx {

struct TChannelInfos {
  int64_t LogicalChannel = -1;  // -1: unset
  bool Reliable = false;
  TKVXMsgPriority Priority = TKVXMsgPriority::mpNormal;

  bool IsSet() const { return LogicalChannel != -1; }
  friend bool operator==(const TChannelInfos&, const TChannelInfos&) = default;
};

struct TChannelInfosHash {
  size_t operator()(const TChannelInfos& AInfos) const noexcept {
    return std::hash<int64_t>()(AInfos.LogicalChannel) ^
           (size_t(AInfos.Reliable) << 1 | size_t(AInfos.Priority)) * 0x9E3779B97F4A7C15ull;
  }
};

}  // namespace kvx
