/*
 * Converts the recording controller's states to and from their names, using one table whose order
 * matches the enum's ordinals.
 */
#include "meeting/inmeeting/KVXFFmpegControllerCallback.h"

#include <array>

namespace kvx {
namespace {

constexpr std::array<std::string_view, 6> KFFmpegControllerStateNames = {
    "csNone", "csReady", "csRecording", "csStopped", "csProcessing", "csInError"};

}  // namespace

std::string FFmpegControllerStateToStr(TKVXFFmpegControllerState AState) {
  // The ordinal is the index into the table. For example csStopped is 3, which gives "csStopped".
  // An out-of-range value gives an empty string.
  const auto index = static_cast<size_t>(AState);
  return index < KFFmpegControllerStateNames.size()
             ? std::string(KFFmpegControllerStateNames[index])
             : std::string();
}

int StrToFFmpegControllerState(std::string_view AText) {
  // The match is exact and case-sensitive. "csRecording" gives 2, while "csrecording" gives -1.
  for (size_t i = 0; i < KFFmpegControllerStateNames.size(); ++i)
    if (KFFmpegControllerStateNames[i] == AText) return int(i);
  return -1;
}

}  // namespace kvx
