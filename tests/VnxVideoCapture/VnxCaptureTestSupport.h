#pragma once
// Helpers of the capture library's tests: a frame recorder to use as the C callback, the library
// loaded the way the client loads it, and the library's log lines caught in memory.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "VnxCaptureLog.h"
#include "VnxVideoCapture.h"

namespace kvx::capture::testing {

struct TRecordedFrame {
  int32_t Width, Height, YLen, ULen, VLen;
  int64_t TimestampMs;
  std::vector<uint8_t> Y, U, V;
};

// One capture run's frames. Closed is set by the test once the run must be over; a frame after
// that counts as late.
struct TFrameRecorder {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::vector<TRecordedFrame> Frames;
  size_t Count = 0;
  bool KeepPlanes = false;
  std::atomic<bool> Closed{false};
  std::atomic<int> Late{0};

  static void Callback(int32_t AW, int32_t AH, const uint8_t* AY, const uint8_t* AU,
                       const uint8_t* AV, int32_t AYLen, int32_t AULen, int32_t AVLen,
                       int64_t ATimestamp, void* AUser) {
    static_cast<TFrameRecorder*>(AUser)->Add(AW, AH, AY, AU, AV, AYLen, AULen, AVLen, ATimestamp);
  }

  void Add(int32_t AW, int32_t AH, const uint8_t* AY, const uint8_t* AU, const uint8_t* AV,
           int32_t AYLen, int32_t AULen, int32_t AVLen, int64_t ATimestamp) {
    if (Closed) ++Late;
    std::lock_guard lock(Lock);
    TRecordedFrame frame{AW, AH, AYLen, AULen, AVLen, ATimestamp, {}, {}, {}};
    if (KeepPlanes || Frames.empty()) {
      frame.Y.assign(AY, AY + AYLen);
      frame.U.assign(AU, AU + AULen);
      frame.V.assign(AV, AV + AVLen);
    }
    if (Frames.size() < 64) Frames.push_back(std::move(frame));
    ++Count;
    Arrived.notify_all();
  }

  // Waits until ATotal frames have come in all.
  bool WaitFor(size_t ATotal, std::chrono::seconds ATimeout = std::chrono::seconds(10)) {
    std::unique_lock lock(Lock);
    return Arrived.wait_for(lock, ATimeout, [&] { return Count >= ATotal; });
  }
  size_t Total() {
    std::lock_guard lock(Lock);
    return Count;
  }
};

// A capture library loaded by path; its objects as the client gets them (IUnknown queried for
// IVnxVideoCapture). Libraries stay loaded for the process.
class TCaptureLibrary {
 public:
  explicit TCaptureLibrary(const std::string& APath)
      : FHandle(dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (FHandle)
      FCreate = reinterpret_cast<TVnxVideoCaptureCreate>(dlsym(FHandle, "VnxVideoCapture_create"));
  }
  TVnxVideoCaptureCreate Create() const { return FCreate; }
  IVnxVideoCapture* NewCapture() const {
    IVnxVideoCapture* unknown = nullptr;
    void* capture = nullptr;
    if (!FCreate || FCreate(&unknown) != VNX_S_OK || !unknown) return nullptr;
    unknown->lpVtbl->QueryInterface(unknown, &IID_IVnxVideoCapture, &capture);
    unknown->lpVtbl->Release(unknown);
    return static_cast<IVnxVideoCapture*>(capture);
  }

 private:
  void* FHandle;
  TVnxVideoCaptureCreate FCreate = nullptr;
};

// The in-process library's log lines (the tests that link it directly), from any thread.
class TCaptureLog {
 public:
  TCaptureLog() {
    {
      std::lock_guard lock(Mutex());
      Lines().clear();
    }
    SetLogWriter(&Write);
  }
  ~TCaptureLog() { SetLogWriter(nullptr); }
  bool Contains(std::string_view APart, int32_t AMinSeverity = KLogVerbose) {
    std::lock_guard lock(Mutex());
    for (const auto& [severity, line] : Lines())
      if (severity >= AMinSeverity && line.find(APart) != std::string::npos) return true;
    return false;
  }
  size_t Count() {
    std::lock_guard lock(Mutex());
    return Lines().size();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::pair<int32_t, std::string>>& Lines() {
    static std::vector<std::pair<int32_t, std::string>> lines;
    return lines;
  }
  static void Write(int32_t ASeverity, std::string_view ALine) {
    std::lock_guard lock(Mutex());
    Lines().emplace_back(ASeverity, std::string(ALine));
  }
};

}  // namespace kvx::capture::testing
