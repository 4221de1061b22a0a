/*
 * Plays a file on FOutputDevice through the device helper, passing itself as the error callback.
 * For a loop it arms FLoopDurationTimer with the loop length, and each tick plays the file again
 * and re-arms the timer. Stop only clears FLoop and stops the helper, so a pending tick finds
 * FLoop false, leaves the timer off and returns.
 */
#include "ui/kit/KVXSimpleWavePlayerImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXSimpleWavePlayer::TKVXSimpleWavePlayer(TKVXPtr<IKVXDeviceAudioHelper> AWavePlayer,
                                           const TKVXPtr<IKVXTimerFactory>& ATimerFactory,
                                           TKVXSoundDurationReader ADurationReader)
    : FWavePlayer(std::move(AWavePlayer)),
      FDurationReader(ADurationReader ? std::move(ADurationReader) : SoundFileDurationMs) {
  KVX_ASSERT(FWavePlayer, "wp");
  const TKVXPtr<IKVXTimerFactory> factory = ATimerFactory ? ATimerFactory : CrossTimerFactory();
  // The timer holds no reference to the player: it is dropped with it.
  FLoopDurationTimer = factory->CreateTimer(1000, false, [this] { LoopTick(); });
}

TKVXSimpleWavePlayer::~TKVXSimpleWavePlayer() {
  // The timer's callback captures this, so it is finalized and cleared before the player goes
  // away.
  if (auto timer = Supports<IKVXFinalizable>(FLoopDurationTimer)) timer->Finalize();
  FLoopDurationTimer->SetOnTimer(nullptr);
}

void TKVXSimpleWavePlayer::Play(const std::string& AFileName, bool ALoop, int ALoopDuration) {
  // Any current sound and loop are stopped before the new file starts.
  FWavePlayer->Stop();
  FLoopDurationTimer->SetEnabled(false);
  FFileName = AFileName;
  FLoop = ALoop;
  FWavePlayer->PlayFile(FOutputDevice, FFileName, TKVXPtr<IKVXDeviceErrorCallback>(this));
  if (!ALoop) return;
  int64_t interval = ALoopDuration;
  // A length below 1 ms is read from the file; an unreadable file gives 0. With 0 passed and a
  // 2500 ms file, the interval is 2500.
  if (interval < 1) interval = FDurationReader(FFileName).value_or(0);
  // Clamped at 0 so a negative reading cannot wrap in the unsigned cast.
  FLoopDurationTimer->SetInterval(uint32_t(std::max<int64_t>(0, interval)));
  FLoopDurationTimer->SetEnabled(true);
}

void TKVXSimpleWavePlayer::LoopTick() {
  FLoopDurationTimer->SetEnabled(false);
  // After Stop the tick ends here with the timer off.
  if (!FLoop) return;
  FWavePlayer->PlayFile(FOutputDevice, FFileName, TKVXPtr<IKVXDeviceErrorCallback>(this));
  FLoopDurationTimer->SetEnabled(true);
}

void TKVXSimpleWavePlayer::Stop() {
  FLoop = false;
  FWavePlayer->Stop();
}

bool TKVXSimpleWavePlayer::SetOutputDevice(const std::string& OutputDevice) {
  // Always accepted.
  FOutputDevice = OutputDevice.empty() ? "default" : OutputDevice;
  return true;
}

}  // namespace kvx
