// The test library's one export, over the fake cameras.
#include "../src/VnxVideoCaptureImpl.h"
#include "VnxFakeBackend.h"
#include "VnxVideoCapture.h"

extern "C" VNX_API int32_t VnxVideoCapture_create(IVnxVideoCapture** out) {
  using namespace kvx::capture;
  return CreateVideoCapture(std::make_unique<TVnxFakeBackend>(), out);
}
