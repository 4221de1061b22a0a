#pragma once
// The small wave-file player of notifications and prompts, as its users see it. Main thread.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXSimpleWavePlayer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4E7A9C21-3B58-4D16-A0F2-8C5D1E6B7A01}");
  // ALoopDuration bounds a loop, in milliseconds.
  virtual void Play(const std::string& AFileName, bool ALoop, int ALoopDuration) = 0;
  virtual void Stop() = 0;
};

class IKVXSimpleWavePlayerDevice : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4E7A9C21-3B58-4D16-A0F2-8C5D1E6B7A02}");
  virtual bool SetOutputDevice(const std::string& OutputDevice) = 0;
};

}  // namespace kvx
