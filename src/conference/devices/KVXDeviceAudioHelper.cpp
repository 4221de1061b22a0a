#include "conference/devices/KVXDeviceAudioHelper.h"

#include "conference/devices/KVXSoundOutput.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/object/KVXWeakRef.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

class TKVXDeviceAudioHelper : public TKVXWeakInterfacedObject,
                              public virtual IKVXDeviceAudioHelper {
 public:
  explicit TKVXDeviceAudioHelper(TKVXPtr<IKVXSoundOutput> AOutput)
      : FWavePlayer(std::move(AOutput)) {
    KVX_ASSERT(FWavePlayer, "p");
  }
  ~TKVXDeviceAudioHelper() override { FWavePlayer->Stop(); }

  void PlayFile(const std::string& AOutputDevice, const std::string& AFileName,
                const TKVXPtr<IKVXDeviceErrorCallback>& ACallback) override {
    // The playback thread's failure call holds this helper weakly and the callback not at all:
    // the main thread looks the callback up, for the playback it came with only. A callback
    // that can be held weakly is (the wave player that holds this helper is one).
    const bool weak = Supports<IKVXWeakInterfacedObject>(ACallback) != nullptr;
    FWeakCallback = weak ? MakeWeakRef(ACallback) : nullptr;
    FCallback = weak ? nullptr : ACallback;
    const uint64_t playback = ++FPlayback;
    TKVXPtr<IKVXWeakRef> self = MakeWeakRef(this);
    FWavePlayer->Play(
        AOutputDevice, AFileName,
        [self, playback, AOutputDevice](const std::string& AKind, const std::string& AMessage) {
          QueueInMainThread([self, playback, AOutputDevice, AKind, AMessage] {
            auto helper = WeakRefGetAs<IKVXDeviceAudioHelper>(self);
            if (!helper) return;
            UtilsLogWarning(nullptr, "%s %s %s %s", "TKVXPulseSoundOutput", AOutputDevice, AKind,
                            AMessage);
            if (auto* impl = dynamic_cast<TKVXDeviceAudioHelper*>(helper.get()))
              impl->DeviceFailed(playback);
          });
        });
  }

  void Stop() override {
    ++FPlayback;
    FCallback = nullptr;
    FWeakCallback = nullptr;
    FWavePlayer->Stop();
  }

 private:
  void DeviceFailed(uint64_t APlayback) {
    if (APlayback != FPlayback) return;  // a playback since stopped or replaced
    const TKVXPtr<IKVXDeviceErrorCallback> callback =
        FWeakCallback ? WeakRefGetAs<IKVXDeviceErrorCallback>(FWeakCallback) : FCallback;
    if (callback) callback->DeviceError(TKVXDeviceError::deAudioOutputCantPlay);
  }

  TKVXPtr<IKVXSoundOutput> FWavePlayer;
  TKVXPtr<IKVXDeviceErrorCallback> FCallback;
  TKVXPtr<IKVXWeakRef> FWeakCallback;
  uint64_t FPlayback = 0;  // the current playback's number; main thread
};

}  // namespace

TKVXPtr<IKVXDeviceAudioHelper> NewDeviceAudioHelper(TKVXPtr<IKVXSoundOutput> AOutput) {
  return MakeKVX<TKVXDeviceAudioHelper>(AOutput ? std::move(AOutput) : NewPulseSoundOutput());
}

}  // namespace kvx
