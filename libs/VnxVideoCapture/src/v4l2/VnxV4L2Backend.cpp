/*
 * Builds V4L2 device information and capture modules that all share the one I/O object given at
 * construction; a capture module is made only for a camera listed now under the given unique id.
 */
#include "VnxV4L2Backend.h"

#include "VnxV4L2CaptureModule.h"
#include "VnxV4L2DeviceInfo.h"
#include "VnxV4L2Devices.h"

namespace kvx::capture {

TVnxV4L2Backend::TVnxV4L2Backend(std::shared_ptr<IVnxV4L2Io> AIo) : FIo(std::move(AIo)) {}

std::unique_ptr<IVnxDeviceInfo> TVnxV4L2Backend::CreateDeviceInfo() {
  return std::make_unique<TVnxV4L2DeviceInfo>(FIo);
}

std::unique_ptr<IVnxCaptureModule> TVnxV4L2Backend::CreateCaptureModule(const char* AId) {
  // A null id is looked up as the empty string; an id not found gives a null module.
  std::optional<TVnxV4L2Device> camera = FindCamera(*FIo, AId ? AId : "");
  if (!camera) return nullptr;
  return std::make_unique<TVnxV4L2CaptureModule>(FIo, std::move(*camera));
}

}  // namespace kvx::capture
