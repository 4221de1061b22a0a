// The V4L2 camera back end: device information and capture modules over one I/O seam.
#pragma once

#include <memory>

#include "../VnxCaptureBackend.h"
#include "VnxV4L2Io.h"

namespace kvx::capture {

class TVnxV4L2Backend final : public IVnxCaptureBackend {
 public:
  explicit TVnxV4L2Backend(std::shared_ptr<IVnxV4L2Io> AIo);
  std::unique_ptr<IVnxDeviceInfo> CreateDeviceInfo() override;
  std::unique_ptr<IVnxCaptureModule> CreateCaptureModule(const char* AId) override;

 private:
  std::shared_ptr<IVnxV4L2Io> FIo;
};

}  // namespace kvx::capture
