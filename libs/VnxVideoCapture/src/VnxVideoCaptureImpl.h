// The capture object behind IVnxVideoCapture: one per VnxVideoCapture_create, over one camera
// back end. Any thread: every slot but SetLogLevel and the counting runs under FApiLock (recursive:
// StartCapture stops first); frames take only the frame callback's lock. Lock order: FApiLock,
// then the frame callback's lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "VnxCaptureBackend.h"
#include "VnxVideoCapture.h"
#include "VnxVideoCaptureFrameCallback.h"

namespace kvx::capture {

class TVnxVideoCapture final : public IVnxVideoCapture {
 public:
  explicit TVnxVideoCapture(std::unique_ptr<IVnxCaptureBackend> ABackend);
  ~TVnxVideoCapture();
  TVnxVideoCapture(const TVnxVideoCapture&) = delete;
  TVnxVideoCapture& operator=(const TVnxVideoCapture&) = delete;

  static TVnxVideoCapture* From(IVnxVideoCapture* AThis) {
    return static_cast<TVnxVideoCapture*>(AThis);
  }

  int32_t QueryInterface(const VnxGuid* AIid, void** AOut);
  uint32_t AddRef();
  uint32_t Release();
  int32_t StartCapture(const char* AId, int32_t AWidth, int32_t AHeight, int32_t AFramerate,
                       TVnxVideoCaptureCallback ACallback, void* AUser);
  void StopCapture();
  int32_t GetDeviceName(uint32_t AIndex, char* AName, uint32_t ANameLength, char* AId,
                        uint32_t AIdLength, char* AProduct, uint32_t AProductLength);
  uint32_t NumberOfDevices();
  int32_t GetBestMatchedCapability(const char* AId, int32_t AWidth, int32_t AHeight,
                                   int32_t AFramerate, int32_t* AOutWidth, int32_t* AOutHeight,
                                   int32_t* AOutMaxFrameRate, uint8_t* AOutInterlaced);
  int32_t DisplayCaptureSettingsDialogBox(const char* AId, const char* ATitle, void* AParent,
                                          uint32_t AX, uint32_t AY);
  void SetLogLevel(int32_t ALevel);

 private:
  std::atomic<uint32_t> FRefCount{0};
  std::recursive_mutex FApiLock;
  std::unique_ptr<IVnxCaptureBackend> FBackend;  // outlives what it made
  std::unique_ptr<IVnxDeviceInfo> FDeviceInfo;
  std::unique_ptr<IVnxCaptureModule> FCaptureModule;
  std::unique_ptr<TVnxVideoCaptureFrameCallback> FFrameCallback;
};

// The body of the export: the log at its start level, a new object over ABackend, and that
// object as IUnknown with one reference in *AOut (nil when that fails).
int32_t CreateVideoCapture(std::unique_ptr<IVnxCaptureBackend> ABackend, IVnxVideoCapture** AOut);

}  // namespace kvx::capture
