#pragma once
// A sound output that plays a file on a sink chosen by its friendly name, on its own thread, to
// the file's end. Create, Play, Stop and the last release on one thread (the main thread), never
// on the playback thread; failures are reported from the playback thread, or from Play itself
// for a file that cannot be read. Neither Play nor Stop waits on the sound server.

#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

// The failure's kind (an exception class name) and message.
using TKVXSoundFailure = std::function<void(const std::string& AKind, const std::string& AMessage)>;

class IKVXSoundOutput : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1F6C3A85-92D4-4B7E-A15C-6D8E2F4B9C03}");
  // Stops what plays first. A sink of that description plays it, else the default sink.
  virtual void Play(const std::string& ASinkDescription, const std::string& AFileName,
                    TKVXSoundFailure AOnFailure) = 0;
  // Ends the playback at once: what the server still buffers is dropped, not played out.
  virtual void Stop() = 0;
};

// PulseAudio (or PipeWire's PulseAudio service); the server of $PULSE_SERVER when set.
TKVXPtr<IKVXSoundOutput> NewPulseSoundOutput();

// The device audio helper over a sound output: failures become DeviceError on the main thread,
// with a warning. The playback thread holds neither the helper nor the callback: a helper or
// callback dropped while a sound plays goes on the main thread.
class IKVXDeviceAudioHelper;
TKVXPtr<IKVXDeviceAudioHelper> NewDeviceAudioHelper(TKVXPtr<IKVXSoundOutput> AOutput = nullptr);

}  // namespace kvx
