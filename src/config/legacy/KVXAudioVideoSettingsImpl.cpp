/*
 * Implements the audio/video settings record. Every getter and setter takes FLock, which is the
 * owning configuration's lock when one was passed in, so a caller that already holds that lock can
 * use them re-entrantly. Reset gives the working defaults, and Save forwards to the weakly held
 * configuration. The speaker-device setters run the change handler while the lock is held.
 */
#include "config/legacy/KVXAudioVideoSettingsImpl.h"

#include "config/KVXConfig.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXAudioVideoSettings::TKVXAudioVideoSettings(TKVXPtr<IKVXLockable> ALock,
                                               const TKVXPtr<IKVXBaseConfig>& AConfig)
    : FLock(std::move(ALock)) {
  // With no lock passed in, the record makes its own, so FLock is never null afterwards.
  if (!FLock) FLock = NewLockable();
  KVX_ASSERT(FLock, "l");
  // A null configuration leaves FConfig empty, and Save then does nothing.
  if (AConfig) FConfig = MakeWeakRef(AConfig);
}

void TKVXAudioVideoSettings::Reset() {
  // Sets the working defaults, such as video quality 2 and filter radius 5; the change handler and
  // FConfig are left untouched.
  std::lock_guard g(*FLock);
  FAEC = true;
  FAudioDevice.clear();
  FDenoise = true;
  FVideoDevice.clear();
  FConfSendAudio = true;
  FConfSendVideo = true;
  FAudioOnly = false;
  FVideoQuality = 2;
  FSpeakerDevice.clear();
  FGainControl = true;
  FAutoStart = true;
  FBFilterActif = false;
  FBFilterBlurringMode = true;
  FBFilterRadius = 5;
  FBFilterBackground.clear();
  FBFilterMinUserValue = 120;
  FBFilterMAxBackgroundValue = 70;
  FBFilterMinUserValueLightBlurring = 100;
  FBFilterMAxBackgroundValueLightBlurring = 17;
}

void TKVXAudioVideoSettings::SetConfig(const TKVXPtr<IKVXBaseConfig>& AConfig) {
  std::lock_guard g(*FLock);
  FConfig = AConfig ? MakeWeakRef(AConfig) : nullptr;
}

void TKVXAudioVideoSettings::Save() {
  std::lock_guard g(*FLock);
  // When the configuration has been released, the weak reference yields nothing; otherwise its
  // Save runs with this lock held.
  if (auto config = WeakRefGetAs<IKVXBaseConfig>(FConfig)) config->Save();
}

void TKVXAudioVideoSettings::SetSpeakerDevice(const std::string& Value) {
  std::lock_guard g(*FLock);
  // The comparison is exact, so "Speakers" and "speakers" count as a change.
  if (Value == FSpeakerDevice) return;
  FSpeakerDevice = Value;
  // The handler receives the stored value and runs under the lock.
  if (FOnSpeakerDeviceChanged) FOnSpeakerDeviceChanged(FSpeakerDevice);
}

void TKVXAudioVideoSettings::ForceSpeakerDevice(const std::string& Value) {
  std::lock_guard g(*FLock);
  // A different value goes through SetSpeakerDevice, which takes the lock again and fires the
  // handler once. An equal value fires it directly, so a set handler is called exactly once either
  // way.
  if (Value != FSpeakerDevice) {
    SetSpeakerDevice(Value);
    return;
  }
  if (FOnSpeakerDeviceChanged) FOnSpeakerDeviceChanged(FSpeakerDevice);
}

TKVXSpeakerDeviceChangedEvent TKVXAudioVideoSettings::GetOnSpeakerDeviceChanged() {
  std::lock_guard g(*FLock);
  return FOnSpeakerDeviceChanged;
}
void TKVXAudioVideoSettings::SetOnSpeakerDeviceChanged(TKVXSpeakerDeviceChangedEvent Value) {
  std::lock_guard g(*FLock);
  FOnSpeakerDeviceChanged = std::move(Value);
}

std::string TKVXAudioVideoSettings::GetSpeakerDevice() {
  std::lock_guard g(*FLock);
  return FSpeakerDevice;
}

// Defines a locked getter and setter for one field; the text variant takes the new value by const
// reference.
#define KVX_AV_ACCESSOR(Type, Name, Field)             \
  Type TKVXAudioVideoSettings::Get##Name() {           \
    std::lock_guard g(*FLock);                         \
    return Field;                                      \
  }                                                    \
  void TKVXAudioVideoSettings::Set##Name(Type Value) { \
    std::lock_guard g(*FLock);                         \
    Field = Value;                                     \
  }
#define KVX_AV_TEXT_ACCESSOR(Name, Field)                            \
  std::string TKVXAudioVideoSettings::Get##Name() {                  \
    std::lock_guard g(*FLock);                                       \
    return Field;                                                    \
  }                                                                  \
  void TKVXAudioVideoSettings::Set##Name(const std::string& Value) { \
    std::lock_guard g(*FLock);                                       \
    Field = Value;                                                   \
  }

KVX_AV_TEXT_ACCESSOR(VideoDevice, FVideoDevice)
KVX_AV_TEXT_ACCESSOR(AudioDevice, FAudioDevice)
KVX_AV_TEXT_ACCESSOR(BFilterBackground, FBFilterBackground)
KVX_AV_ACCESSOR(bool, ConfSendAudio, FConfSendAudio)
KVX_AV_ACCESSOR(bool, ConfSendVideo, FConfSendVideo)
KVX_AV_ACCESSOR(bool, AudioOnly, FAudioOnly)
KVX_AV_ACCESSOR(int32_t, VideoQuality, FVideoQuality)
KVX_AV_ACCESSOR(bool, Denoise, FDenoise)
KVX_AV_ACCESSOR(bool, GainControl, FGainControl)
KVX_AV_ACCESSOR(bool, AEC, FAEC)
KVX_AV_ACCESSOR(bool, AutoStart, FAutoStart)
KVX_AV_ACCESSOR(bool, BFilterActif, FBFilterActif)
KVX_AV_ACCESSOR(bool, BFilterBlurringMode, FBFilterBlurringMode)
KVX_AV_ACCESSOR(int32_t, BFilterRadius, FBFilterRadius)
KVX_AV_ACCESSOR(int32_t, BFilterMinUserValue, FBFilterMinUserValue)
KVX_AV_ACCESSOR(int32_t, BFilterMAxBackgroundValue, FBFilterMAxBackgroundValue)
KVX_AV_ACCESSOR(int32_t, BFilterMinUserValueLightBlurring, FBFilterMinUserValueLightBlurring)
KVX_AV_ACCESSOR(int32_t, BFilterMAxBackgroundValueLightBlurring,
                FBFilterMAxBackgroundValueLightBlurring)

#undef KVX_AV_ACCESSOR
#undef KVX_AV_TEXT_ACCESSOR

}  // namespace kvx
