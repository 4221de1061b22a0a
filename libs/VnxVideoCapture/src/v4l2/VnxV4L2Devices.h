// Finding the cameras: every video node that captures and streams, named after its card, with a
// unique id that survives plugging it in again (its udev by-id link, else its bus position, not
// the node number), and the USB "vendor:product" from sysfs. And reading a camera's formats,
// sizes and frame rates. What drivers and udev report is taken as outside input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../VnxCaptureBackend.h"
#include "VnxV4L2Io.h"

namespace kvx::capture {

struct TVnxV4L2Device {
  std::string Path;  // "/dev/video2"
  std::string Name;
  std::string UniqueId;
  std::string ProductId;
};

struct TVnxV4L2Format {
  TVnxCapability Capability;
  uint32_t PixelFormat = 0;
};

// The cameras present now, by node number.
std::vector<TVnxV4L2Device> ListCameras(IVnxV4L2Io& AIo);
std::optional<TVnxV4L2Device> FindCamera(IVnxV4L2Io& AIo, const std::string& AUniqueId);

// The formats of an open camera that the converter takes, in the camera's order: one entry per
// pixel format, size and frame rate.
std::vector<TVnxV4L2Format> ReadFormats(IVnxV4L2Io& AIo, int AFd);
// The same with the camera opened and closed around; empty when it does not open.
std::vector<TVnxV4L2Format> ReadFormats(IVnxV4L2Io& AIo, const std::string& APath);

TVnxVideoType VideoTypeOf(uint32_t APixelFormat);  // Any when not converted

}  // namespace kvx::capture
