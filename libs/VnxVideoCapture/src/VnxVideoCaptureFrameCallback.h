// The sink of one capture run: hands each frame to the caller's callback under its own lock, so
// that Clear, once it returns, leaves no callback running and none to come. OnFrame runs on the
// capture thread; Clear and destruction on the capture object's side (its API lock held).
#pragma once

#include <mutex>

#include "VnxCaptureBackend.h"
#include "VnxVideoCapture.h"

namespace kvx::capture {

class TVnxVideoCaptureFrameCallback final : public IVnxFrameSink {
 public:
  TVnxVideoCaptureFrameCallback(TVnxVideoCaptureCallback ACallback, void* AUser);
  ~TVnxVideoCaptureFrameCallback() override;

  void Clear();
  void OnFrame(const TVnxI420Frame& AFrame) override;
  void OnDiscardedFrame() override {}

 private:
  std::mutex FLock;
  TVnxVideoCaptureCallback FCallback;
  void* FUser;
};

}  // namespace kvx::capture
