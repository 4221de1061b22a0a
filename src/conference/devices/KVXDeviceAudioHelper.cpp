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
    // Failures come from the playback thread: they reach the callback on the main thread, and
    // not at all once this helper is gone.
    TKVXPtr<IKVXWeakRef> self = MakeWeakRef(this);
    TKVXPtr<IKVXWeakRef> callback = ACallback ? MakeWeakRefIfPossible(ACallback) : nullptr;
    TKVXPtr<IKVXDeviceErrorCallback> strong = callback ? nullptr : ACallback;
    FWavePlayer->Play(AOutputDevice, AFileName,
                      [self, callback, strong, AOutputDevice](const std::string& AKind,
                                                              const std::string& AMessage) {
                        QueueInMainThread([self, callback, strong, AOutputDevice, AKind, AMessage] {
                          auto helper = WeakRefGetAs<IKVXDeviceAudioHelper>(self);
                          if (!helper) return;
                          UtilsLogWarning(nullptr, "%s %s %s %s", "TKVXPulseSoundOutput",
                                          AOutputDevice, AKind, AMessage);
                          auto target =
                              callback ? WeakRefGetAs<IKVXDeviceErrorCallback>(callback) : strong;
                          if (target) target->DeviceError(TKVXDeviceError::deAudioOutputCantPlay);
                        });
                      });
  }

  void Stop() override { FWavePlayer->Stop(); }

 private:
  static TKVXPtr<IKVXWeakRef> MakeWeakRefIfPossible(const TKVXPtr<IKVXDeviceErrorCallback>& A) {
    return Supports<IKVXWeakInterfacedObject>(A) ? MakeWeakRef(A) : nullptr;
  }
  TKVXPtr<IKVXSoundOutput> FWavePlayer;
};

}  // namespace

TKVXPtr<IKVXDeviceAudioHelper> NewDeviceAudioHelper(TKVXPtr<IKVXSoundOutput> AOutput) {
  return MakeKVX<TKVXDeviceAudioHelper>(AOutput ? std::move(AOutput) : NewPulseSoundOutput());
}

}  // namespace kvx
