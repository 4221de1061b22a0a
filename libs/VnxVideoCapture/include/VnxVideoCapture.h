/*
 * VnxVideoCapture: camera capture behind one export and one COM-style interface.
 *
 * VnxVideoCapture_create hands out a reference-counted object whose first member is a pointer to
 * a table of ten function pointers; IUnknown's three slots come first, so the same pointer serves
 * as IUnknown and as IVnxVideoCapture. Every slot takes the object as its first argument.
 *
 * Threads: any thread may call any slot. StartCapture, StopCapture, GetDeviceName,
 * NumberOfDevices, GetBestMatchedCapability and DisplayCaptureSettingsDialogBox of one object run
 * one at a time under its lock; SetLogLevel and the counting take none. Frames arrive on the
 * library's capture thread under the object's frame lock: once StopCapture (or StartCapture, or
 * the last Release) has returned, no callback of the earlier run is running and none will start.
 * A frame callback must therefore not call back into the same object.
 *
 * Frames are I420, packed: Y rows of width bytes, U and V rows of (width + 1) / 2 bytes, so
 * stride of Y = YLen / height and stride of U = ULen / ((height + 1) / 2). The planes belong to
 * the library and are valid only during the call. The timestamp is the capture time in ms.
 *
 * Cameras are looked up afresh at each call (cameras come and go). A camera's unique id stays the
 * same when it is plugged in again (its device link name, else its bus position); its product id
 * is "vendor:product" in hex for USB cameras, else empty. Log lines go to standard error.
 */
#ifndef VNX_VIDEO_CAPTURE_H
#define VNX_VIDEO_CAPTURE_H

#include <stdint.h>

#if defined(VNX_VIDEO_CAPTURE_BUILD)
#define VNX_API __attribute__((visibility("default")))
#else
#define VNX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if !defined(__SIZEOF_POINTER__) || __SIZEOF_POINTER__ != 8
#error "VnxVideoCapture is built for 64-bit targets only"
#endif

/* Results. */
#define VNX_S_OK 0
#define VNX_E_FAIL (-1)
#define VNX_E_NOINTERFACE ((int32_t)0x80004002)
#define VNX_E_POINTER ((int32_t)0x80004003)

/* Log severities for SetLogLevel: lines below the level are skipped. The library starts at 3. */
#define VNX_LOG_VERBOSE 0
#define VNX_LOG_INFO 1
#define VNX_LOG_WARNING 2
#define VNX_LOG_ERROR 3
#define VNX_LOG_NONE 4

typedef struct VnxGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} VnxGuid;

/* {00000000-0000-0000-C000-000000000046} */
static const VnxGuid IID_VnxIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
/* {40D1D663-1552-58E1-12C1-B27B2BBB4812} */
static const VnxGuid IID_IVnxVideoCapture = {
    0x40D1D663, 0x1552, 0x58E1, {0x12, 0xC1, 0xB2, 0x7B, 0x2B, 0xBB, 0x48, 0x12}};

/* One frame: width, height, Y, U, V, YLen, ULen, VLen, timestamp (ms), the StartCapture user
 * pointer. Called on the capture thread for every frame while the run's callback is set. */
typedef void (*TVnxVideoCaptureCallback)(int32_t width, int32_t height, const uint8_t* y,
                                         const uint8_t* u, const uint8_t* v, int32_t yLen,
                                         int32_t uLen, int32_t vLen, int64_t timestampMs,
                                         void* captureCallbackData);

typedef struct IVnxVideoCapture IVnxVideoCapture;

typedef struct IVnxVideoCaptureVtbl {
  /* 0: a nil out gives VNX_E_POINTER; IUnknown or IVnxVideoCapture gives the object with one
   * more reference and 0; any other IID stores nil and gives VNX_E_NOINTERFACE. */
  int32_t (*QueryInterface)(IVnxVideoCapture* self, const VnxGuid* iid, void** out);
  /* 1, 2: the new count; the object goes when Release brings it to 0 (capture stops first). */
  uint32_t (*AddRef)(IVnxVideoCapture* self);
  uint32_t (*Release)(IVnxVideoCapture* self);
  /* 3: stops any running capture, then starts the camera with the format best matching the
   * wish; 0 when frames flow, -1 when the camera is unknown or busy or the callback is nil (then
   * a running capture goes on untouched). */
  int32_t (*StartCapture)(IVnxVideoCapture* self, const char* deviceUniqueIdUTF8,
                          int32_t desiredWidth, int32_t desiredHeight, int32_t desiredFramerate,
                          TVnxVideoCaptureCallback captureCallBack, void* captureCallbackData);
  /* 4: after it returns no callback of the run is running or will start. */
  void (*StopCapture)(IVnxVideoCapture* self);
  /* 5: copies the camera's name, unique id and product id into the buffers, each zero-terminated
   * and never overrun (a nil buffer or a length of 0 is skipped). A name too long is cut at a
   * character boundary; an id too long gives -1 (a cut id would name no camera). 0 or -1. */
  int32_t (*GetDeviceName)(IVnxVideoCapture* self, uint32_t deviceIndex, char* deviceNameUTF8,
                           uint32_t deviceNameLength, char* deviceUniqueIdUTF8,
                           uint32_t deviceUniqueIdUTF8Length, char* productUniqueIdUTF8,
                           uint32_t productUniqueIdUTF8Length);
  /* 6 */
  uint32_t (*NumberOfDevices)(IVnxVideoCapture* self);
  /* 7: the camera's format best matching the wish: the smallest size covering it (else the
   * largest), then the lowest frame rate reaching it (else the highest), then NV12 or I420,
   * YUYV, MJPEG. Its index (0 or more) with the outputs set, or a negative value with the
   * outputs untouched. A frame rate of 0 means the camera does not say. */
  int32_t (*GetBestMatchedCapability)(IVnxVideoCapture* self, const char* deviceUniqueIdUTF8,
                                      int32_t desiredWidth, int32_t desiredHeight,
                                      int32_t desiredFramerate, int32_t* width, int32_t* height,
                                      int32_t* maxFrameRate, uint8_t* interlaced);
  /* 8: there is no driver property sheet to show here: -1. */
  int32_t (*DisplayCaptureSettingsDialogBox)(IVnxVideoCapture* self, const char* deviceUniqueIdUTF8,
                                             const char* dialogTitleUTF8, void* parentWindow,
                                             uint32_t positionX, uint32_t positionY);
  /* 9: the lowest severity still logged (VNX_LOG_*). */
  void (*SetLogLevel)(IVnxVideoCapture* self, int32_t level);
} IVnxVideoCaptureVtbl;

struct IVnxVideoCapture {
  const IVnxVideoCaptureVtbl* lpVtbl;
};

/* The library's one export: a new object, as IUnknown with one reference, into *out (nil on
 * failure). Query it for IVnxVideoCapture, then release the IUnknown reference. */
VNX_API int32_t VnxVideoCapture_create(IVnxVideoCapture** out);

typedef int32_t (*TVnxVideoCaptureCreate)(IVnxVideoCapture** out);

#ifdef __cplusplus
}
#endif

#endif
