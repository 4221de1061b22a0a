/*
 * Serves the listed device information from the V4L2 camera scan and rescans the cameras on each
 * call.
 */
#include "VnxV4L2DeviceInfo.h"

#include "VnxV4L2Devices.h"

namespace kvx::capture {

TVnxV4L2DeviceInfo::TVnxV4L2DeviceInfo(std::shared_ptr<IVnxV4L2Io> AIo) : FIo(std::move(AIo)) {}

std::vector<TVnxCameraEntry> TVnxV4L2DeviceInfo::ListEntries() {
  std::vector<TVnxCameraEntry> entries;
  for (TVnxV4L2Device& camera : ListCameras(*FIo))
    entries.push_back(
        {std::move(camera.Name), std::move(camera.UniqueId), std::move(camera.ProductId)});
  return entries;
}

bool TVnxV4L2DeviceInfo::ReadCapabilities(const std::string& AId,
                                          std::vector<TVnxCapability>& ACaps) {
  // An id not present now gives false; a camera that does not open gives true with nothing added.
  // Capabilities are appended to whatever ACaps already holds.
  std::optional<TVnxV4L2Device> camera = FindCamera(*FIo, AId);
  if (!camera) return false;
  for (const TVnxV4L2Format& format : ReadFormats(*FIo, camera->Path))
    ACaps.push_back(format.Capability);
  return true;
}

}  // namespace kvx::capture
