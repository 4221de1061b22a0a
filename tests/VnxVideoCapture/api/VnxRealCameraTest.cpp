// The real library on this machine's cameras; skipped where there is none.
#include <gtest/gtest.h>

#include "VnxCaptureTestSupport.h"

namespace kvx::capture::testing {
namespace {

// Skips rather than fails when the machine has no camera or the first one will not start. The
// library is loaded once and kept for the whole process.
TEST(VnxRealCameraTest, TheFirstCameraDeliversFrames) {
  static const TCaptureLibrary library(VNX_CAPTURE_LIBRARY);
  IVnxVideoCapture* capture = library.NewCapture();
  ASSERT_NE(capture, nullptr);
  const IVnxVideoCaptureVtbl* api = capture->lpVtbl;
  // The capture is released before each skip, because GTEST_SKIP returns from the test at once.
  if (api->NumberOfDevices(capture) == 0) {
    api->Release(capture);
    GTEST_SKIP() << "no camera on this machine";
  }
  char id[256];
  // Only the id of device 0 is asked for; the name and product buffers are null with size 0.
  ASSERT_EQ(api->GetDeviceName(capture, 0, nullptr, 0, id, sizeof id, nullptr, 0), 0);
  int32_t w = 0, h = 0, fps = 0;
  uint8_t interlaced = 0;
  // A non-negative index means a capability was chosen, and w, h, fps and interlaced were filled.
  ASSERT_GE(api->GetBestMatchedCapability(capture, id, 640, 480, 30, &w, &h, &fps, &interlaced), 0);
  TFrameRecorder run;
  if (api->StartCapture(capture, id, 640, 480, 30, &TFrameRecorder::Callback, &run) != 0) {
    api->Release(capture);
    GTEST_SKIP() << "the camera is busy";
  }
  EXPECT_TRUE(run.WaitFor(3));
  api->StopCapture(capture);
  // The recorder's lock guards Frames, which the callback thread fills.
  std::lock_guard lock(run.Lock);
  if (!run.Frames.empty()) {
    EXPECT_EQ(run.Frames[0].Width, w);
    // The Y plane is expected without padding, so its length is exactly height times width.
    EXPECT_EQ(run.Frames[0].YLen, run.Frames[0].Height * run.Frames[0].Width);
  }
  api->Release(capture);
}

}  // namespace
}  // namespace kvx::capture::testing
