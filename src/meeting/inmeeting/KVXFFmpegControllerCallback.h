#pragma once
// The recording controller's states and their names, which travel in the gateway's and the
// standard-input mode's text messages. Any thread.

#include <string>
#include <string_view>

namespace kvx {

enum class TKVXFFmpegControllerState {
  csNone,
  csReady,
  csRecording,
  csStopped,
  csProcessing,
  csInError
};

// The state's name as written above ("csRecording"); ASCII, so the same in every code page.
std::string FFmpegControllerStateToStr(TKVXFFmpegControllerState AState);
// The ordinal of the state named exactly AText, -1 when no state has that name.
int StrToFFmpegControllerState(std::string_view AText);

}  // namespace kvx
