// The test library's back end: cameras from the description (read afresh at each call) and a
// frame thread per capture that paints I420 frames at the chosen size and rate. Frame n has every
// Y byte n mod 256, U 64 and V 192, and its time from the steady clock.
#pragma once

#include <memory>

#include "../src/VnxCaptureBackend.h"

namespace kvx::capture {

class TVnxFakeBackend final : public IVnxCaptureBackend {
 public:
  std::unique_ptr<IVnxDeviceInfo> CreateDeviceInfo() override;
  std::unique_ptr<IVnxCaptureModule> CreateCaptureModule(const char* AId) override;
};

}  // namespace kvx::capture
