/*
 * Setters for the two connection flags, which also clear the meeting state tied to a connection.
 */
#include "meeting/connection/KVXLocalUserMeetingContextImpl.h"

namespace kvx {

void TKVXLocalUserMeetingContext::SetConnected(bool Value) {
  FConnected = Value;
  // Either value ends the connecting phase.
  FConnecting = false;
  if (!Value) {
    FUniqueMeetingId.clear();
    FIsOrganizer = false;
  }
}

void TKVXLocalUserMeetingContext::SetConnecting(bool Value) {
  FConnecting = Value;
  if (Value) {
    FConnected = false;
    FUniqueMeetingId.clear();
    FIsOrganizer = false;
  }
}

}  // namespace kvx
