/*
 * Implements the capture object as a C-style interface: KTable's plain function slots cast the
 * interface pointer back with From and call the matching member. The object is reference counted
 * and deletes itself on the last Release. Device queries go to the device info that the back end
 * made at construction. StartCapture builds a capture module and a frame callback for each run,
 * which StopCapture clears, stops and frees under FApiLock.
 */
#include "VnxVideoCaptureImpl.h"

#include <cstring>

#include "VnxCaptureLog.h"

namespace kvx::capture {

namespace {

bool SameGuid(const VnxGuid& A, const VnxGuid& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// The table's slots: plain C functions over the object.
const IVnxVideoCaptureVtbl KTable = {
    [](IVnxVideoCapture* s, const VnxGuid* iid, void** out) {
      // The slots fill the table's fields by position, so their order must follow
      // IVnxVideoCaptureVtbl.
      return TVnxVideoCapture::From(s)->QueryInterface(iid, out);
    },
    [](IVnxVideoCapture* s) { return TVnxVideoCapture::From(s)->AddRef(); },
    [](IVnxVideoCapture* s) { return TVnxVideoCapture::From(s)->Release(); },
    [](IVnxVideoCapture* s, const char* id, int32_t w, int32_t h, int32_t fps,
       TVnxVideoCaptureCallback cb,
       void* user) { return TVnxVideoCapture::From(s)->StartCapture(id, w, h, fps, cb, user); },
    [](IVnxVideoCapture* s) { TVnxVideoCapture::From(s)->StopCapture(); },
    [](IVnxVideoCapture* s, uint32_t index, char* name, uint32_t nameLength, char* id,
       uint32_t idLength, char* product, uint32_t productLength) {
      return TVnxVideoCapture::From(s)->GetDeviceName(index, name, nameLength, id, idLength,
                                                      product, productLength);
    },
    [](IVnxVideoCapture* s) { return TVnxVideoCapture::From(s)->NumberOfDevices(); },
    [](IVnxVideoCapture* s, const char* id, int32_t w, int32_t h, int32_t fps, int32_t* ow,
       int32_t* oh, int32_t* ofps, uint8_t* ointerlaced) {
      return TVnxVideoCapture::From(s)->GetBestMatchedCapability(id, w, h, fps, ow, oh, ofps,
                                                                 ointerlaced);
    },
    [](IVnxVideoCapture* s, const char* id, const char* title, void* parent, uint32_t x,
       uint32_t y) {
      return TVnxVideoCapture::From(s)->DisplayCaptureSettingsDialogBox(id, title, parent, x, y);
    },
    [](IVnxVideoCapture* s, int32_t level) { TVnxVideoCapture::From(s)->SetLogLevel(level); },
};

}  // namespace

TVnxVideoCapture::TVnxVideoCapture(std::unique_ptr<IVnxCaptureBackend> ABackend)
    : IVnxVideoCapture{&KTable}, FBackend(std::move(ABackend)) {
  VNX_LOG(KLogInfo, "VnxVideoCapture");
  // Made once here; a null device info makes the device calls fail or report zero devices.
  FDeviceInfo = FBackend->CreateDeviceInfo();
}

TVnxVideoCapture::~TVnxVideoCapture() {
  // StopCapture already empties both; FDeviceInfo and then FBackend go afterwards in reverse
  // declaration order, so the back end outlives what it made.
  StopCapture();
  FFrameCallback.reset();
  FCaptureModule.reset();
}

int32_t TVnxVideoCapture::QueryInterface(const VnxGuid* AIid, void** AOut) {
  if (!AOut) return VNX_E_POINTER;
  // A null AIid matches nothing and yields VNX_E_NOINTERFACE.
  if (AIid && (SameGuid(*AIid, IID_VnxIUnknown) || SameGuid(*AIid, IID_IVnxVideoCapture))) {
    *AOut = static_cast<IVnxVideoCapture*>(this);
    AddRef();
    return VNX_S_OK;
  }
  *AOut = nullptr;
  return VNX_E_NOINTERFACE;
}

// The count starts at 0; CreateVideoCapture's QueryInterface brings it to 1.
uint32_t TVnxVideoCapture::AddRef() { return FRefCount.fetch_add(1) + 1; }

uint32_t TVnxVideoCapture::Release() {
  // The new count is taken into a local first, so nothing of the object is read after delete.
  uint32_t count = FRefCount.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

int32_t TVnxVideoCapture::StartCapture(const char* AId, int32_t AWidth, int32_t AHeight,
                                       int32_t AFramerate, TVnxVideoCaptureCallback ACallback,
                                       void* AUser) {
  VNX_LOG(KLogVerbose, "VnxVideoCapture::StartCapture: START ");
  if (!ACallback) {
    // Nothing could receive the frames: the running capture, if any, goes on.
    VNX_LOG(KLogError, "VnxVideoCapture::StartCapture: no frame callback");
    return VNX_E_FAIL;
  }
  const char* id = AId ? AId : "";
  // Any earlier run ends first; StopCapture takes FApiLock itself.
  StopCapture();
  std::lock_guard lock(FApiLock);
  FCaptureModule = FBackend->CreateCaptureModule(id);
  if (!FCaptureModule) {
    VNX_LOG(KLogError, "VnxVideoCapture::StartCapture: StartCapture failed ");
    // %.256s prints at most 256 characters of the caller's id.
    VNX_LOG(KLogVerbose, "VnxVideoCapture::StartCapture: Capture device ( %.256s ) doesn't exist",
            id);
    return VNX_E_FAIL;
  }
  FFrameCallback = std::make_unique<TVnxVideoCaptureFrameCallback>(ACallback, AUser);
  FCaptureModule->RegisterCaptureDataCallback(FFrameCallback.get());
  VNX_LOG(KLogVerbose,
          "VnxVideoCapture::StartCapture: StartCapture registered CaptureDataCallback");

  // Capability 0 gives what the wish does not say (the interlaced flag); the module matches the
  // rest against the camera's formats and delivers I420.
  TVnxCapability wanted;
  // If that read fails, wanted keeps its defaults for the fields taken from it.
  if (FDeviceInfo) FDeviceInfo->GetCapability(FCaptureModule->CurrentDeviceName(), 0, wanted);
  wanted.Width = AWidth;
  wanted.Height = AHeight;
  wanted.MaxFps = AFramerate;
  wanted.VideoType = TVnxVideoType::I420;
  // On failure the module and callback stay in place until the next StopCapture or destruction.
  if (FCaptureModule->StartCapture(wanted) != 0) {
    VNX_LOG(KLogError, "VnxVideoCapture::StartCapture: Video Capture Module StartCapture failed");
    return VNX_E_FAIL;
  }
  if (!FCaptureModule->CaptureStarted()) {
    VNX_LOG(KLogError,
            "VnxVideoCapture::StartCapture: Video Capture Module StartCapture had not started");
    return VNX_E_FAIL;
  }
  VNX_LOG(KLogVerbose, "VnxVideoCapture::StartCapture: STOP");
  return VNX_S_OK;
}

void TVnxVideoCapture::StopCapture() {
  VNX_LOG(KLogVerbose, "VnxVideoCapture::StopCapture: START");
  std::lock_guard lock(FApiLock);
  // Cleared before the module stops: a frame waiting for the callback lock finds nothing to call.
  if (FFrameCallback) FFrameCallback->Clear();
  if (FCaptureModule) {
    // The module stops before its sink is deregistered, and the sink is freed only once the module
    // no longer holds it.
    FCaptureModule->StopCapture();
    FCaptureModule->DeRegisterCaptureDataCallback();
    FCaptureModule.reset();
  }
  FFrameCallback.reset();
  VNX_LOG(KLogVerbose, "VnxVideoCapture::StopCapture: End");
}

int32_t TVnxVideoCapture::GetDeviceName(uint32_t AIndex, char* AName, uint32_t ANameLength,
                                        char* AId, uint32_t AIdLength, char* AProduct,
                                        uint32_t AProductLength) {
  std::lock_guard lock(FApiLock);
  if (!FDeviceInfo) return VNX_E_FAIL;
  return FDeviceInfo->GetDeviceName(AIndex, AName, ANameLength, AId, AIdLength, AProduct,
                                    AProductLength);
}

uint32_t TVnxVideoCapture::NumberOfDevices() {
  std::lock_guard lock(FApiLock);
  return FDeviceInfo ? FDeviceInfo->NumberOfDevices() : 0;
}

int32_t TVnxVideoCapture::GetBestMatchedCapability(const char* AId, int32_t AWidth, int32_t AHeight,
                                                   int32_t AFramerate, int32_t* AOutWidth,
                                                   int32_t* AOutHeight, int32_t* AOutMaxFrameRate,
                                                   uint8_t* AOutInterlaced) {
  std::lock_guard lock(FApiLock);
  if (!FDeviceInfo) return VNX_E_FAIL;
  // BestMatch reads only width, height and rate from the wish; the candidates' own formats break
  // ties.
  TVnxCapability wanted{AWidth, AHeight, AFramerate, TVnxVideoType::Any, false};
  TVnxCapability best;
  int32_t result = FDeviceInfo->GetBestMatchedCapability(AId ? AId : "", wanted, best);
  // Each output pointer may be null, and the outputs are written only on success.
  if (result >= 0) {
    if (AOutWidth) *AOutWidth = best.Width;
    if (AOutHeight) *AOutHeight = best.Height;
    if (AOutMaxFrameRate) *AOutMaxFrameRate = best.MaxFps;
    if (AOutInterlaced) *AOutInterlaced = best.Interlaced ? 1 : 0;
  }
  // A result of 0 or more is the chosen capability's index, not a VNX code.
  return result;
}

int32_t TVnxVideoCapture::DisplayCaptureSettingsDialogBox(const char* AId, const char* ATitle,
                                                          void* AParent, uint32_t AX, uint32_t AY) {
  std::lock_guard lock(FApiLock);
  if (!FDeviceInfo) return VNX_E_FAIL;
  return FDeviceInfo->DisplayCaptureSettingsDialogBox(AId ? AId : "", ATitle, AParent, AX, AY);
}

void TVnxVideoCapture::SetLogLevel(int32_t ALevel) {
  VNX_LOG(KLogVerbose, "VnxVideoCapture::SetLogLevel: START");
  // The level is process-wide and atomic, so this slot takes no lock and affects every capture
  // object.
  SetMinLogSeverity(ALevel);
}

int32_t CreateVideoCapture(std::unique_ptr<IVnxCaptureBackend> ABackend, IVnxVideoCapture** AOut) {
  // Lines always carry the thread id and the time since logging began.
  SetMinLogSeverity(KLogError);
  auto* object = new TVnxVideoCapture(std::move(ABackend));
  // A null AOut makes QueryInterface fail, and the object, which was never counted, is deleted
  // below.
  int32_t result = object->QueryInterface(&IID_VnxIUnknown, reinterpret_cast<void**>(AOut));
  if (result != VNX_S_OK) {
    if (AOut) *AOut = nullptr;
    delete object;
  }
  return result;
}

}  // namespace kvx::capture
