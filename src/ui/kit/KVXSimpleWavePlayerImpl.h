#pragma once
// The wave player over a device audio helper: plays a file on the chosen output, repeats it on a
// loop timer when asked. Main thread only.

#include <functional>
#include <optional>

#include "conference/devices/KVXDeviceAudioHelper.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "ui/kit/KVXSimpleWavePlayer.h"
#include "ui/kit/KVXTimerFactory.h"

namespace kvx {

// The length of a file in milliseconds (the sound library's reading in the program).
using TKVXSoundDurationReader = std::function<std::optional<int64_t>(const std::string&)>;

// Weakly held by the helper as its error callback, so the two make no cycle and a player dropped
// while it plays goes at once, on the main thread.
class TKVXSimpleWavePlayer : public TKVXWeakInterfacedObject,
                             public virtual IKVXDeviceErrorCallback,
                             public virtual IKVXSimpleWavePlayerDevice,
                             public virtual IKVXSimpleWavePlayer {
 public:
  // The helper is required; the factory and reader default to cross timers and the sound
  // library.
  explicit TKVXSimpleWavePlayer(TKVXPtr<IKVXDeviceAudioHelper> AWavePlayer,
                                const TKVXPtr<IKVXTimerFactory>& ATimerFactory = nullptr,
                                TKVXSoundDurationReader ADurationReader = nullptr);
  ~TKVXSimpleWavePlayer() override;

  void Play(const std::string& AFileName, bool ALoop, int ALoopDuration) override;
  void Stop() override;
  // An empty name selects "default".
  bool SetOutputDevice(const std::string& OutputDevice) override;
  void DeviceError(TKVXDeviceError AError) override {}
  const std::string& OutputDevice() const { return FOutputDevice; }

 private:
  void LoopTick();

  TKVXPtr<IKVXDeviceAudioHelper> FWavePlayer;
  std::string FOutputDevice = "default";
  TKVXPtr<IKVXCrossTimer> FLoopDurationTimer;
  TKVXSoundDurationReader FDurationReader;
  std::string FFileName;
  bool FLoop = false;
};

}  // namespace kvx
