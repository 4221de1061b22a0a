#pragma once
// Playing a sound file on a named output device, and what the player tells of device failures.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXDeviceError { deAudioOutputCantPlay };

class IKVXDeviceErrorCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1F6C3A85-92D4-4B7E-A15C-6D8E2F4B9C01}");
  virtual void DeviceError(TKVXDeviceError AError) = 0;
};

class IKVXDeviceAudioHelper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1F6C3A85-92D4-4B7E-A15C-6D8E2F4B9C02}");
  // AOutputDevice is the device's friendly name ("default": the default output).
  virtual void PlayFile(const std::string& AOutputDevice, const std::string& AFileName,
                        const TKVXPtr<IKVXDeviceErrorCallback>& ACallback) = 0;
  virtual void Stop() = 0;
};

// The length of a sound file in milliseconds; nullopt when it cannot be read. Any thread.
std::optional<int64_t> SoundFileDurationMs(const std::string& AFileName);

}  // namespace kvx
