/*
 * Maps rights sets to enumeration names and to integers, using one name table indexed by ordinal,
 * with bit n of a set standing for ordinal n.
 */
#include "meeting/inmeeting/KVXInMeetingRightsManager.h"

#include <array>

namespace kvx {
namespace {

// By ordinal.
constexpr std::array<std::string_view, 6> KInMeetingRightNames = {
    "crCanModerate",  "crCanShare", "crCanSendAudio",
    "crCanSendVideo", "crCanChat",  "crPassiveRemoteRoom"};

}  // namespace

std::string_view GetInMeetingRightName(TKVXInMeetingRight ARight) {
  // An ordinal past the six names gives an empty view.
  const auto ordinal = size_t(ARight);
  return ordinal < KInMeetingRightNames.size() ? KInMeetingRightNames[ordinal] : std::string_view();
}

int32_t InMeetingRightsToInteger(TKVXInMeetingRights ARights) { return int32_t(ARights); }

std::vector<std::string_view> InMeetingRightNames(TKVXInMeetingRights ARights) {
  std::vector<std::string_view> names;
  for (size_t ordinal = 0; ordinal < KInMeetingRightNames.size(); ++ordinal)
    if (ARights & (1u << ordinal)) names.push_back(KInMeetingRightNames[ordinal]);
  return names;
}

}  // namespace kvx
