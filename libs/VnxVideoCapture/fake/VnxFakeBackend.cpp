/*
 * Serves fake cameras from the environment's description to the capture library. A device-info
 * object lists them and reads their formats. Each capture module runs one thread that paints I420
 * frames at the matched format's size and rate and hands them to the registered sink. Every lookup
 * parses the description again, so a module keeps its own copy of the camera as it was when
 * created.
 */
#include "VnxFakeBackend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../src/VnxCaptureLog.h"
#include "../src/VnxCaptureMatch.h"
#include "../src/VnxListedDeviceInfo.h"
#include "VnxFakeDescription.h"

namespace kvx::capture {

namespace {

class TVnxFakeDeviceInfo final : public TVnxListedDeviceInfo {
 protected:
  std::vector<TVnxCameraEntry> ListEntries() override {
    std::vector<TVnxCameraEntry> entries;
    for (TVnxFakeCamera& camera : FakeCamerasFromEnvironment())
      entries.push_back({camera.Name, camera.UniqueId, camera.ProductId});
    return entries;
  }
  // Takes the first camera with that unique id; ACaps is left as it was when no camera has it.
  bool ReadCapabilities(const std::string& AId, std::vector<TVnxCapability>& ACaps) override {
    for (TVnxFakeCamera& camera : FakeCamerasFromEnvironment()) {
      if (camera.UniqueId != AId) continue;
      ACaps = camera.Capabilities;
      return true;
    }
    return false;
  }
};

class TVnxFakeCaptureModule final : public IVnxCaptureModule {
 public:
  explicit TVnxFakeCaptureModule(TVnxFakeCamera ACamera) : FCamera(std::move(ACamera)) {}
  // Joining the frame thread here keeps it from touching members after they are destroyed.
  ~TVnxFakeCaptureModule() override { StopCapture(); }

  // The sink is atomic because the frame thread loads it for every frame while this thread may
  // change it.
  void RegisterCaptureDataCallback(IVnxFrameSink* ASink) override { FSink.store(ASink); }
  void DeRegisterCaptureDataCallback() override { FSink.store(nullptr); }

  int32_t StartCapture(const TVnxCapability& AWanted) override {
    // A running thread is stopped and joined first, so each module has at most one frame thread.
    StopCapture();
    if (FCamera.Busy) {
      VNX_LOG(KLogError, "camera %s is busy: another program uses it", FCamera.UniqueId.c_str());
      return -1;
    }
    int32_t best = BestMatch(FCamera.Capabilities, AWanted);
    if (best < 0) {
      VNX_LOG(KLogError, "camera %s offers no format", FCamera.UniqueId.c_str());
      return -1;
    }
    FCapability = FCamera.Capabilities[static_cast<size_t>(best)];
    // FStop is reset before the new thread exists, so the new loop does not see the previous run's
    // stop request.
    FStop = false;
    FStarted = true;
    FThread = std::thread([this] { FrameLoop(); });
    return 0;
  }

  int32_t StopCapture() override {
    if (FThread.joinable()) {
      {
        // Setting FStop under FLock means the loop cannot check it and then sleep through the
        // notify.
        std::lock_guard lock(FLock);
        FStop = true;
      }
      FWake.notify_all();
      FThread.join();
    }
    FStarted = false;
    return 0;
  }

  bool CaptureStarted() override { return FStarted; }
  const char* CurrentDeviceName() override { return FCamera.UniqueId.c_str(); }

 private:
  void FrameLoop() {
    // Chroma planes are half size rounded up: 641x481 gives 321x241 chroma, and 640x480 needs
    // 307200 Y bytes plus two planes of 76800 bytes each.
    size_t w = static_cast<size_t>(FCapability.Width), h = static_cast<size_t>(FCapability.Height);
    size_t halfW = (w + 1) / 2, halfH = (h + 1) / 2;
    std::vector<uint8_t> picture(w * h + 2 * halfW * halfH);
    std::memset(picture.data() + w * h, 64, halfW * halfH);
    std::memset(picture.data() + w * h + halfW * halfH, 192, halfW * halfH);
    // At 30 fps the period is 33333 microseconds; a rate of 0 is treated as 1 fps.
    auto period = std::chrono::microseconds(1000000 / std::max(FCapability.MaxFps, 1));
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 0;; ++n) {
      {
        std::unique_lock lock(FLock);
        // The first deadline is now, so the first frame goes out at once; the wait gives true only
        // when a stop was asked.
        if (FWake.wait_until(lock, next, [this] { return FStop; })) return;
      }
      // Advancing from the previous deadline rather than from now keeps the average rate; once the
      // loop falls behind, late frames go out without waiting.
      next += period;
      std::memset(picture.data(), static_cast<int>(n & 0xFF), w * h);
      TVnxI420Frame frame{FCapability.Width,
                          FCapability.Height,
                          picture.data(),
                          picture.data() + w * h,
                          picture.data() + w * h + halfW * halfH,
                          FCapability.Width,
                          static_cast<int32_t>(halfW),
                          static_cast<int32_t>(halfW),
                          std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count()};
      if (IVnxFrameSink* sink = FSink.load()) sink->OnFrame(frame);
    }
  }

  TVnxFakeCamera FCamera;
  TVnxCapability FCapability;
  std::atomic<IVnxFrameSink*> FSink{nullptr};
  std::atomic<bool> FStarted{false};
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace

std::unique_ptr<IVnxDeviceInfo> TVnxFakeBackend::CreateDeviceInfo() {
  return std::make_unique<TVnxFakeDeviceInfo>();
}

std::unique_ptr<IVnxCaptureModule> TVnxFakeBackend::CreateCaptureModule(const char* AId) {
  for (TVnxFakeCamera& camera : FakeCamerasFromEnvironment())
    if (camera.UniqueId == (AId ? AId : "")) return std::make_unique<TVnxFakeCaptureModule>(camera);
  return nullptr;
}

}  // namespace kvx::capture
