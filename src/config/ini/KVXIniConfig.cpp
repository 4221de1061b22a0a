/*
 * Copies the screen-sharing limits into a new property bag as 64-bit integers, the bounded ones
 * widened through their unsigned 32-bit value.
 */
#include "config/ini/KVXIniConfig.h"

#include "foundation/containers/KVXProperties.h"

namespace kvx {

TKVXPtr<IKVXProperties> TKVXIniConfigScreenSharing::ToProperties() const {
  return NewProperties()
      .Put("MaxBitrateKb", int64_t(MaxBitrateKb))
      .Put("MaxFPS", int64_t(uint32_t(MaxFPS.Value)))
      .Put("MaxPixels", int64_t(uint32_t(MaxPixels.Value)))
      .Properties();
}

}  // namespace kvx
