#pragma once
// The user's audio and video preferences inside the client configuration. Any thread: every
// access holds the configuration's lock (re-entrant); the speaker-device handler runs with it
// held, so it must not wait for another thread that needs the configuration.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

using TKVXSpeakerDeviceChangedEvent = std::function<void(const std::string& ADevice)>;

class IKVXAudioVideoSettings : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5ABD695B-B488-4932-9EBA-B28C10513630}");
  virtual void Reset() = 0;
  // Writes the whole owning configuration; nothing once it is gone.
  virtual void Save() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual std::string GetVideoDevice() = 0;
  virtual void SetVideoDevice(const std::string& Value) = 0;
  virtual std::string GetAudioDevice() = 0;
  virtual void SetAudioDevice(const std::string& Value) = 0;
  virtual std::string GetSpeakerDevice() = 0;
  // Calls the handler on a change only (exact comparison).
  virtual void SetSpeakerDevice(const std::string& Value) = 0;
  // Calls the handler exactly once whenever one is set.
  virtual void ForceSpeakerDevice(const std::string& Value) = 0;
  virtual bool GetConfSendAudio() = 0;
  virtual void SetConfSendAudio(bool Value) = 0;
  virtual bool GetConfSendVideo() = 0;
  virtual void SetAudioOnly(bool Value) = 0;
  virtual bool GetAudioOnly() = 0;
  virtual void SetConfSendVideo(bool Value) = 0;
  virtual int32_t GetVideoQuality() = 0;
  virtual void SetVideoQuality(int32_t Value) = 0;
  virtual bool GetDenoise() = 0;
  virtual void SetDenoise(bool Value) = 0;
  virtual bool GetGainControl() = 0;
  virtual void SetGainControl(bool Value) = 0;
  virtual bool GetAEC() = 0;
  virtual void SetAEC(bool Value) = 0;
  virtual bool GetAutoStart() = 0;
  virtual void SetAutoStart(bool Value) = 0;
  virtual TKVXSpeakerDeviceChangedEvent GetOnSpeakerDeviceChanged() = 0;
  virtual void SetOnSpeakerDeviceChanged(TKVXSpeakerDeviceChangedEvent Value) = 0;
  virtual bool GetBFilterActif() = 0;
  virtual void SetBFilterActif(bool Value) = 0;
  virtual bool GetBFilterBlurringMode() = 0;
  virtual void SetBFilterBlurringMode(bool Value) = 0;
  virtual int32_t GetBFilterRadius() = 0;
  virtual void SetBFilterRadius(int32_t Value) = 0;
  virtual std::string GetBFilterBackground() = 0;
  virtual void SetBFilterBackground(const std::string& Value) = 0;
  virtual int32_t GetBFilterMinUserValue() = 0;
  virtual void SetBFilterMinUserValue(int32_t Value) = 0;
  virtual int32_t GetBFilterMAxBackgroundValue() = 0;
  virtual void SetBFilterMAxBackgroundValue(int32_t Value) = 0;
  virtual int32_t GetBFilterMinUserValueLightBlurring() = 0;
  virtual void SetBFilterMinUserValueLightBlurring(int32_t Value) = 0;
  virtual int32_t GetBFilterMAxBackgroundValueLightBlurring() = 0;
  virtual void SetBFilterMAxBackgroundValueLightBlurring(int32_t Value) = 0;
};

}  // namespace kvx
