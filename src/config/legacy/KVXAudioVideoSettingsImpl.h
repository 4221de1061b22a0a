/*
 * Declares the concrete audio/video settings record behind IKVXAudioVideoSettings. All its state
 * sits behind FLock, which may be shared with the owning configuration. Its link back to that
 * configuration is a weak reference that Save resolves on each call.
 */
#pragma once
// The audio/video settings record of the client configuration. See IKVXAudioVideoSettings.

#include "config/legacy/KVXAudioVideoSettings.h"
#include "foundation/object/KVXWeakRef.h"
#include "foundation/threads/KVXLockable.h"

namespace kvx {

class IKVXBaseConfig;

// Lock and Unlock expose the same lock the accessors take, so several accessor calls can be
// grouped as one change.
class TKVXAudioVideoSettings : public TKVXInterfacedObject, public IKVXAudioVideoSettings {
 public:
  // Without a lock it makes its own. The configuration is held weakly, so the settings never
  // keep it alive. Until the first Reset every value is false, 0 or empty.
  TKVXAudioVideoSettings(TKVXPtr<IKVXLockable> ALock, const TKVXPtr<IKVXBaseConfig>& AConfig);

  // Sets every value to its working default; the handler and the configuration link stay as they
  // are.
  void Reset() override;
  void Save() override;
  // The configuration Save asks to write its file, held weakly; nullptr for none.
  void SetConfig(const TKVXPtr<IKVXBaseConfig>& AConfig);
  // Lock and Unlock must be called in pairs.
  void Lock() override { FLock->Lock(); }
  void Unlock() override { FLock->Unlock(); }
  std::string GetVideoDevice() override;
  void SetVideoDevice(const std::string& Value) override;
  std::string GetAudioDevice() override;
  void SetAudioDevice(const std::string& Value) override;
  std::string GetSpeakerDevice() override;
  void SetSpeakerDevice(const std::string& Value) override;
  // Unlike SetSpeakerDevice, it notifies even when the value is unchanged.
  void ForceSpeakerDevice(const std::string& Value) override;
  bool GetConfSendAudio() override;
  void SetConfSendAudio(bool Value) override;
  bool GetConfSendVideo() override;
  void SetAudioOnly(bool Value) override;
  bool GetAudioOnly() override;
  void SetConfSendVideo(bool Value) override;
  int32_t GetVideoQuality() override;
  void SetVideoQuality(int32_t Value) override;
  bool GetDenoise() override;
  void SetDenoise(bool Value) override;
  bool GetGainControl() override;
  void SetGainControl(bool Value) override;
  bool GetAEC() override;
  void SetAEC(bool Value) override;
  bool GetAutoStart() override;
  void SetAutoStart(bool Value) override;
  TKVXSpeakerDeviceChangedEvent GetOnSpeakerDeviceChanged() override;
  void SetOnSpeakerDeviceChanged(TKVXSpeakerDeviceChangedEvent Value) override;
  bool GetBFilterActif() override;
  void SetBFilterActif(bool Value) override;
  bool GetBFilterBlurringMode() override;
  void SetBFilterBlurringMode(bool Value) override;
  int32_t GetBFilterRadius() override;
  void SetBFilterRadius(int32_t Value) override;
  std::string GetBFilterBackground() override;
  void SetBFilterBackground(const std::string& Value) override;
  int32_t GetBFilterMinUserValue() override;
  void SetBFilterMinUserValue(int32_t Value) override;
  int32_t GetBFilterMAxBackgroundValue() override;
  void SetBFilterMAxBackgroundValue(int32_t Value) override;
  int32_t GetBFilterMinUserValueLightBlurring() override;
  void SetBFilterMinUserValueLightBlurring(int32_t Value) override;
  int32_t GetBFilterMAxBackgroundValueLightBlurring() override;
  void SetBFilterMAxBackgroundValueLightBlurring(int32_t Value) override;

 private:
  bool FAEC = false;
  std::string FAudioDevice;
  bool FDenoise = false;
  std::string FVideoDevice;
  bool FConfSendAudio = false;
  bool FConfSendVideo = false;
  bool FAudioOnly = false;
  // 0 until Reset, which sets 2.
  int32_t FVideoQuality = 0;
  std::string FSpeakerDevice;
  // Empty means no handler; when set, it is called with FLock held.
  TKVXSpeakerDeviceChangedEvent FOnSpeakerDeviceChanged;
  bool FGainControl = false;
  bool FAutoStart = false;
  // Never null after construction; it may be the configuration's own lock.
  TKVXPtr<IKVXLockable> FLock;
  bool FBFilterActif = false;
  bool FBFilterBlurringMode = false;
  int32_t FBFilterRadius = 0;
  std::string FBFilterBackground;
  int32_t FBFilterMinUserValue = 0;
  int32_t FBFilterMAxBackgroundValue = 0;
  int32_t FBFilterMinUserValueLightBlurring = 0;
  int32_t FBFilterMAxBackgroundValueLightBlurring = 0;
  // Weak reference to the configuration that Save writes; empty for none.
  TKVXPtr<IKVXWeakRef> FConfig;
};

}  // namespace kvx
