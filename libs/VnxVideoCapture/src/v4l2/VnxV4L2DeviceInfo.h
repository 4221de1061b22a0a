// Device information over V4L2. Any thread.
#pragma once

#include <memory>

#include "../VnxListedDeviceInfo.h"
#include "VnxV4L2Io.h"

namespace kvx::capture {

class TVnxV4L2DeviceInfo final : public TVnxListedDeviceInfo {
 public:
  explicit TVnxV4L2DeviceInfo(std::shared_ptr<IVnxV4L2Io> AIo);

 protected:
  // Every camera listed now, rescanned on each call.
  std::vector<TVnxCameraEntry> ListEntries() override;
  // Appends the formats of the camera with this unique id; false when no such camera is present.
  bool ReadCapabilities(const std::string& AId, std::vector<TVnxCapability>& ACaps) override;

 private:
  std::shared_ptr<IVnxV4L2Io> FIo;
};

}  // namespace kvx::capture
