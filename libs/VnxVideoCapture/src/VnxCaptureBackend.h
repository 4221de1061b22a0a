// What the capture object needs of a camera stack: device information (list, names, formats,
// best match, settings dialog) and, per camera, a capture module that starts and stops streaming
// and hands I420 frames to one registered sink on its capture thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kvx::capture {

// The largest width or height taken from a camera.
inline constexpr int32_t KMaxFrameSide = 8192;

enum class TVnxVideoType : int32_t { Any = 0, I420 = 1, NV12 = 2, YUY2 = 3, MJPEG = 4 };

// "I420", "NV12", "YUYV", "MJPEG", or "any".
const char* VideoTypeName(TVnxVideoType AType);

struct TVnxCapability {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t MaxFps = 0;  // 0: the camera does not say
  TVnxVideoType VideoType = TVnxVideoType::Any;
  bool Interlaced = false;
  bool operator==(const TVnxCapability&) const = default;
};

// A frame's planes belong to the module and live only during OnFrame.
struct TVnxI420Frame {
  int32_t Width = 0;
  int32_t Height = 0;
  const uint8_t* Y = nullptr;
  const uint8_t* U = nullptr;
  const uint8_t* V = nullptr;
  int32_t StrideY = 0;
  int32_t StrideU = 0;
  int32_t StrideV = 0;
  int64_t TimestampUs = 0;
};

// Called on the module's capture thread.
class IVnxFrameSink {
 public:
  virtual ~IVnxFrameSink() = default;
  virtual void OnFrame(const TVnxI420Frame& AFrame) = 0;
  virtual void OnDiscardedFrame() = 0;
};

// Any thread; the capture object calls it under its API lock. Results 0 or more on success,
// negative on failure. Each call looks at the cameras as they are now.
class IVnxDeviceInfo {
 public:
  virtual ~IVnxDeviceInfo() = default;
  virtual uint32_t NumberOfDevices() = 0;
  virtual int32_t GetDeviceName(uint32_t AIndex, char* AName, uint32_t ANameLength, char* AId,
                                uint32_t AIdLength, char* AProduct, uint32_t AProductLength) = 0;
  virtual int32_t NumberOfCapabilities(const char* AId) = 0;
  virtual int32_t GetCapability(const char* AId, uint32_t AIndex, TVnxCapability& ACapability) = 0;
  // The index of the chosen capability, ABest set; negative (ABest untouched) when none.
  virtual int32_t GetBestMatchedCapability(const char* AId, const TVnxCapability& AWanted,
                                           TVnxCapability& ABest) = 0;
  virtual int32_t DisplayCaptureSettingsDialogBox(const char* AId, const char* ATitle,
                                                  void* AParentWindow, uint32_t AX,
                                                  uint32_t AY) = 0;
};

// One camera. Start, stop and the sink registration come from one thread at a time (the capture
// object's API lock); the sink is registered and deregistered only while stopped. Destruction
// stops capture.
class IVnxCaptureModule {
 public:
  virtual ~IVnxCaptureModule() = default;
  virtual void RegisterCaptureDataCallback(IVnxFrameSink* ASink) = 0;
  virtual void DeRegisterCaptureDataCallback() = 0;
  // Matches AWanted against the camera's formats itself; every frame arrives as I420.
  virtual int32_t StartCapture(const TVnxCapability& AWanted) = 0;
  virtual int32_t StopCapture() = 0;
  virtual bool CaptureStarted() = 0;
  virtual const char* CurrentDeviceName() = 0;  // the unique id it was made for
};

class IVnxCaptureBackend {
 public:
  virtual ~IVnxCaptureBackend() = default;
  virtual std::unique_ptr<IVnxDeviceInfo> CreateDeviceInfo() = 0;
  // Nil when no camera has that unique id.
  virtual std::unique_ptr<IVnxCaptureModule> CreateCaptureModule(const char* AId) = 0;
};

// Copies AText into a caller's buffer of ALength bytes, always terminated and never overrun; a
// nil buffer or a length of 0 is skipped. With ACut, text too long is cut at a UTF-8 character
// boundary; without, it leaves an empty text and gives false.
bool CopyToBuffer(const std::string& AText, char* ABuffer, uint32_t ALength, bool ACut);

}  // namespace kvx::capture
