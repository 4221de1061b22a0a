// The fake cameras of the test library, described in one text (the environment variable
// VNX_FAKE_CAPTURE_DEVICES; unset gives one default camera):
//   cameras  = camera *(";" camera)
//   camera   = name "|" unique-id "|" product-id "|" formats ["|" "busy"]
//   formats  = format *("," format)     format = width "x" height "@" fps ["/" type]
//   type     = "I420" / "NV12" / "YUYV" / "MJPEG"   (I420 when left out)
// A "busy" camera refuses to start, as one another program holds does. Entries that do not
// parse are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../src/VnxCaptureBackend.h"

namespace kvx::capture {

struct TVnxFakeCamera {
  std::string Name;
  std::string UniqueId;
  std::string ProductId;
  std::vector<TVnxCapability> Capabilities;
  bool Busy = false;
};

std::vector<TVnxFakeCamera> ParseFakeCameras(std::string_view ADescription);

// The cameras the environment describes now.
std::vector<TVnxFakeCamera> FakeCamerasFromEnvironment();

inline constexpr const char* KFakeCamerasVariable = "VNX_FAKE_CAPTURE_DEVICES";
inline constexpr const char* KDefaultFakeCameras =
    "Fake Camera|fake-camera-0|1d6b:0102|640x480@30,1280x720@30";

}  // namespace kvx::capture
