#pragma once
// The process-wide CPU usage limit: five levels by which media filters (the layered video
// encoder, the bitrate adjuster) lighten their work when the processor is saturated.
// Main thread, except the two plain functions.

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class KVXCPUUsageLimit : uint8_t {
  cuNoLimit = 0,
  cuLimitABit = 1,
  cuLimitABitMore = 2,
  cuLimitQuiteALot = 3,
  cuLimitALot = 4
};

class IKVXCPUUsageLimiter : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D7E2A91-3B5C-4F6E-8A1D-9C0B2E4F6A10}");
  virtual KVXCPUUsageLimit GetCPUUsageLimit() = 0;
  virtual void SetCPUUsageLimit(KVXCPUUsageLimit ALevel) = 0;
};

class IKVXCPUUsageManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D7E2A91-3B5C-4F6E-8A1D-9C0B2E4F6A11}");
  // Ignored when present; a new limiter is told the current level at once.
  virtual void Add(const TKVXPtr<IKVXCPUUsageLimiter>& ALimiter) = 0;
  virtual void Remove(const TKVXPtr<IKVXCPUUsageLimiter>& ALimiter) = 0;
  // The user's choice: the level never falls below it (applied at the next sample).
  virtual KVXCPUUsageLimit GetMinCPUUsageLimit() = 0;
  virtual void SetMinCPUUsageLimit(KVXCPUUsageLimit ALevel) = 0;
  // False freezes the level (the `QosCPU` setting).
  virtual void SetQosCPU(bool AQosCPU) = 0;
};

// The level from which a video layer of APixels pixels is dropped.
KVXCPUUsageLimit VideoPixelCountToLevel(int64_t APixels);
// The translated description of a level; empty for another value. Any thread.
std::string VideoLimitToText(uint8_t ALevel);

}  // namespace kvx
