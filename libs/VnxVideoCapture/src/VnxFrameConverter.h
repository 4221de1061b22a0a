// Turns camera frames of the negotiated format (YUYV, NV12, I420, MJPEG) into packed I420: Y rows
// of width bytes, U and V rows of (width + 1) / 2. The camera's bytes are outside input: a frame
// that does not hold a whole picture of the negotiated size is dropped, never read past its end.
// One thread at a time (the capture thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VnxCaptureBackend.h"

namespace kvx::capture {

class TVnxFrameConverter {
 public:
  TVnxFrameConverter();
  ~TVnxFrameConverter();
  TVnxFrameConverter(const TVnxFrameConverter&) = delete;
  TVnxFrameConverter& operator=(const TVnxFrameConverter&) = delete;

  // ABytesPerLine is the camera's line length (0: the format's least); false when the format,
  // size or line length cannot be converted.
  bool Configure(TVnxVideoType AType, int32_t AWidth, int32_t AHeight, uint32_t ABytesPerLine);
  // False when the frame was dropped (Frame() then holds no whole picture).
  bool Convert(const uint8_t* AData, size_t ASize);
  // The planes of the last converted frame (no timestamp).
  const TVnxI420Frame& Frame() const { return FFrame; }
  // Why the last frame was dropped, for the log.
  const char* LastError() const { return FLastError; }

 private:
  bool ConvertJpeg(const uint8_t* AData, size_t ASize);
  bool Drop(const char* AWhy) {
    FLastError = AWhy;
    return false;
  }

  TVnxVideoType FType = TVnxVideoType::Any;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  uint32_t FStride = 0;
  size_t FNeeded = 0;  // bytes a raw frame must have
  std::vector<uint8_t> FI420;
  std::vector<uint8_t> FChroma;  // JPEG chroma planes that are not 4:2:0
  TVnxI420Frame FFrame;
  void* FJpeg = nullptr;  // TurboJPEG decompressor, made on the first MJPEG configuration
  const char* FLastError = "";
};

}  // namespace kvx::capture
