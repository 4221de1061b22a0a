#pragma once
// The in-meeting rights of a user: six rights in one byte, and the value object that carries
// them by content in remote calls (one byte). Any thread.

#include <cstdint>

#include "comm/remote/KVXRemotable.h"

namespace kvx {

enum class TKVXInMeetingRight : uint8_t {
  crCanModerate = 0,
  crCanShare = 1,
  crCanSendAudio = 2,
  crCanSendVideo = 3,
  crCanChat = 4,
  crPassiveRemoteRoom = 5
};

// Bit n is the right of ordinal n; bits 6 and 7 name no right and are carried unchanged.
using TKVXInMeetingRights = uint8_t;

class IKVXInMeetingRights : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{197D01E1-5CB1-45F5-AC17-09AC3E0BFFAD}");
  virtual TKVXInMeetingRights GetRights() = 0;
};
KVX_CONTENT_INTERFACE(IKVXInMeetingRights);

}  // namespace kvx
