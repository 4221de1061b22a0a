// The best-match rule for a wanted size and frame rate. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "VnxCaptureBackend.h"

namespace kvx::capture {

// The index of the best of ACapabilities for AWanted (its width, height and frame rate), or -1
// when there is none: the smallest size covering the wanted one (else the largest), then the
// lowest frame rate reaching the wanted one (else the highest), then NV12 or I420, YUYV, MJPEG;
// the first of equals.
int32_t BestMatch(const std::vector<TVnxCapability>& ACapabilities, const TVnxCapability& AWanted);

}  // namespace kvx::capture
