#pragma once
// The in-meeting rights value object and its content factory ("IKVXInMeetingRights"): one byte,
// bit n the right of ordinal n, bits 6 and 7 carried unchanged. Any thread.

#include "comm/remote/KVXInMeetingRights.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXSerializable.h"
#include "meeting/inmeeting/KVXContentObjectFactory.h"

namespace kvx {

class TKVXInMeetingRightsObj : public TKVXInterfacedObject,
                               public virtual IKVXSerializable,
                               public virtual IKVXInMeetingRights {
 public:
  explicit TKVXInMeetingRightsObj(TKVXInMeetingRights ARights = 0) : FRights(ARights) {}
  TKVXInMeetingRights GetRights() override { return FRights; }
  // One byte.
  std::string Serialize() override { return std::string(1, char(FRights)); }
  // The first byte; the position is not used. Empty content is the empty set.
  void Unserialize(const std::string& AFrom, int APosition = 0) override;

 private:
  TKVXInMeetingRights FRights;
};

// Rebuilds with the empty set, then the content.
using TKVXInMeetingRightsFactory =
    TKVXContentObjectFactory<TKVXInMeetingRightsObj, IKVXInMeetingRights>;

}  // namespace kvx
