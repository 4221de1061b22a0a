/*
 * Turns serialized content back into a rights set, reading only its leading byte.
 */
#include "meeting/inmeeting/KVXInMeetingRightsImpl.h"

namespace kvx {

void TKVXInMeetingRightsObj::Unserialize(const std::string& AFrom, int) {
  // Going through uint8_t keeps all eight bits whether char is signed or not.
  FRights = AFrom.empty() ? TKVXInMeetingRights(0) : TKVXInMeetingRights(uint8_t(AFrom[0]));
}

}  // namespace kvx
