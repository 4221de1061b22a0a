// One camera's capture over V4L2: the best format for the wish, mapped buffers, and a capture
// thread that waits on the camera and a wake descriptor, converts each buffer to I420 and hands
// it to the sink. A camera that goes away mid-stream ends the thread quietly.
// Start, stop and registration: one thread at a time (the capture object's API lock).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../VnxCaptureBackend.h"
#include "../VnxFrameConverter.h"
#include "VnxV4L2Devices.h"
#include "VnxV4L2Io.h"

namespace kvx::capture {

class TVnxV4L2CaptureModule final : public IVnxCaptureModule {
 public:
  TVnxV4L2CaptureModule(std::shared_ptr<IVnxV4L2Io> AIo, TVnxV4L2Device ADevice);
  ~TVnxV4L2CaptureModule() override;

  void RegisterCaptureDataCallback(IVnxFrameSink* ASink) override { FSink.store(ASink); }
  void DeRegisterCaptureDataCallback() override { FSink.store(nullptr); }
  int32_t StartCapture(const TVnxCapability& AWanted) override;
  int32_t StopCapture() override;
  bool CaptureStarted() override { return FRunning.load(); }
  const char* CurrentDeviceName() override { return FDevice.UniqueId.c_str(); }

 private:
  struct TBuffer {
    void* Start = nullptr;
    size_t Length = 0;
  };

  int32_t Fail(const char* AWhat, int AError);  // logs, releases, -1
  void Release();                               // buffers, descriptors
  void CaptureLoop();
  // False when the camera is gone or keeps failing: the loop ends.
  bool TakeOneBuffer(unsigned& AFailures);

  std::shared_ptr<IVnxV4L2Io> FIo;
  TVnxV4L2Device FDevice;
  std::atomic<IVnxFrameSink*> FSink{nullptr};
  std::atomic<bool> FRunning{false};
  int FFd = -1;
  int FWakeFd = -1;
  bool FStreaming = false;
  std::vector<TBuffer> FBuffers;
  TVnxFrameConverter FConverter;
  bool FLoggedDrop = false;
  std::thread FThread;
};

}  // namespace kvx::capture
