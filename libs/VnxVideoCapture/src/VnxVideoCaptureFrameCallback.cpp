/*
 * Forwards each I420 frame to the caller's C callback, with plane sizes and a millisecond
 * timestamp. FLock is held while the callback runs, so Clear blocks until a call in progress has
 * returned.
 */
#include "VnxVideoCaptureFrameCallback.h"

#include "VnxCaptureLog.h"

namespace kvx::capture {

TVnxVideoCaptureFrameCallback::TVnxVideoCaptureFrameCallback(TVnxVideoCaptureCallback ACallback,
                                                             void* AUser)
    : FCallback(ACallback), FUser(AUser) {}

TVnxVideoCaptureFrameCallback::~TVnxVideoCaptureFrameCallback() { Clear(); }

void TVnxVideoCaptureFrameCallback::Clear() {
  std::lock_guard lock(FLock);
  FCallback = nullptr;
  FUser = nullptr;
}

void TVnxVideoCaptureFrameCallback::OnFrame(const TVnxI420Frame& AFrame) {
  VNX_LOG(KLogVerbose, "VnxVideoCaptureFrameCallback::OnFrame: DeliverFrame START");
  {
    std::lock_guard lock(FLock);
    // A nil user pointer is the caller's business: frames flow whenever a callback is set.
    if (FCallback) {
      VNX_LOG(KLogVerbose, "VnxVideoCaptureFrameCallback::OnFrame: stride: %d", AFrame.StrideY);
      int32_t halfHeight = (AFrame.Height + 1) / 2;
      // Sizes are rows times stride: 640x480 packed gives 307200 luma bytes and 240 * 320 = 76800
      // per chroma plane; microseconds become whole milliseconds.
      FCallback(AFrame.Width, AFrame.Height, AFrame.Y, AFrame.U, AFrame.V,
                AFrame.Height * AFrame.StrideY, halfHeight * AFrame.StrideU,
                halfHeight * AFrame.StrideV, AFrame.TimestampUs / 1000, FUser);
    }
  }
  VNX_LOG(KLogVerbose, "VnxVideoCaptureFrameCallback::OnFrame: DeliverFrame STOP");
}

}  // namespace kvx::capture
