// The library's one export, over the system's cameras.
#include "VnxVideoCapture.h"
#include "VnxVideoCaptureImpl.h"
#include "v4l2/VnxV4L2Backend.h"

extern "C" VNX_API int32_t VnxVideoCapture_create(IVnxVideoCapture** out) {
  using namespace kvx::capture;
  return CreateVideoCapture(std::make_unique<TVnxV4L2Backend>(SystemV4L2Io()), out);
}
