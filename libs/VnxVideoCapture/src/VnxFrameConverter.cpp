/*
 * Converts one camera frame at a time into an I420 buffer owned by the converter, whose plane
 * pointers Frame() exposes. Configure must run first: it checks the size and line length, computes
 * how many bytes a raw frame needs, and lays out the packed planes. Convert checks each raw frame
 * against that length and calls libyuv, while MJPEG goes through TurboJPEG, with chroma decoded to
 * a side buffer when it is not 4:2:0. Every refusal goes through Drop, which records the reason
 * for LastError.
 */
#include "VnxFrameConverter.h"

#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <turbojpeg.h>

#include <cstring>

namespace kvx::capture {

namespace {

uint32_t LeastStride(TVnxVideoType AType, int32_t AWidth) {
  uint32_t w = static_cast<uint32_t>(AWidth);
  // YUYV packs two pixels in four bytes, so an odd width rounds up: width 5 needs 12 bytes a line,
  // while the planar formats need one byte a pixel.
  return AType == TVnxVideoType::YUY2 ? (w + 1) / 2 * 4 : w;
}

}  // namespace

TVnxFrameConverter::TVnxFrameConverter() = default;

TVnxFrameConverter::~TVnxFrameConverter() {
  if (FJpeg) tjDestroy(FJpeg);
}

bool TVnxFrameConverter::Configure(TVnxVideoType AType, int32_t AWidth, int32_t AHeight,
                                   uint32_t ABytesPerLine) {
  // Cleared first so that a failed Configure leaves Convert dropping frames instead of using an
  // old layout.
  FType = TVnxVideoType::Any;
  if (AWidth <= 0 || AHeight <= 0 || AWidth > KMaxFrameSide || AHeight > KMaxFrameSide)
    return false;
  uint32_t stride = ABytesPerLine ? ABytesPerLine : LeastStride(AType, AWidth);
  if (stride < LeastStride(AType, AWidth) || stride > 8u * KMaxFrameSide) return false;
  size_t h = static_cast<size_t>(AHeight);
  size_t halfH = (h + 1) / 2;
  switch (AType) {
    case TVnxVideoType::YUY2:
      FNeeded = stride * h;
      break;
    case TVnxVideoType::NV12:
      // NV12 holds a full-height luma plane, then interleaved UV rows at half height, both stride
      // bytes wide: 640x480 at stride 640 needs 640 * 720 = 460800.
      FNeeded = stride * (h + halfH);
      break;
    case TVnxVideoType::I420:
      // The chroma planes use half the luma stride, rounded up, which is how Convert reads them.
      FNeeded = stride * h + 2 * ((stride + 1) / 2) * halfH;
      break;
    case TVnxVideoType::MJPEG:
      // A JPEG's length varies, so ConvertJpeg checks its header instead; the decompressor is kept
      // across reconfigurations and freed by the destructor.
      FNeeded = 0;
      if (!FJpeg) FJpeg = tjInitDecompress();
      if (!FJpeg) return false;
      break;
    default:
      return false;
  }
  size_t w = static_cast<size_t>(AWidth);
  size_t halfW = (w + 1) / 2;
  // Reallocating may move the planes, so the pointers are set again below; a 5x3 frame takes 15 +
  // 2 * 3 * 2 = 27 bytes.
  FI420.assign(w * h + 2 * halfW * halfH, 0);
  FFrame = TVnxI420Frame{};
  FFrame.Width = AWidth;
  FFrame.Height = AHeight;
  FFrame.Y = FI420.data();
  FFrame.U = FFrame.Y + w * h;
  FFrame.V = FFrame.U + halfW * halfH;
  FFrame.StrideY = AWidth;
  FFrame.StrideU = FFrame.StrideV = static_cast<int32_t>(halfW);
  FType = AType;
  FWidth = AWidth;
  FHeight = AHeight;
  FStride = stride;
  return true;
}

bool TVnxFrameConverter::Convert(const uint8_t* AData, size_t ASize) {
  if (FType == TVnxVideoType::Any) return Drop("not configured");
  if (!AData) return Drop("no bytes");
  if (FType == TVnxVideoType::MJPEG) return ConvertJpeg(AData, ASize);
  if (ASize < FNeeded) return Drop("frame too short");
  uint8_t* y = FI420.data();
  uint8_t* u = const_cast<uint8_t*>(FFrame.U);
  uint8_t* v = const_cast<uint8_t*>(FFrame.V);
  int s = static_cast<int>(FStride);
  int halfW = FFrame.StrideU;
  int result = -1;
  switch (FType) {
    case TVnxVideoType::YUY2:
      result = libyuv::YUY2ToI420(AData, s, y, FWidth, u, halfW, v, halfW, FWidth, FHeight);
      break;
    case TVnxVideoType::NV12:
      result = libyuv::NV12ToI420(AData, s, AData + FStride * static_cast<size_t>(FHeight), s, y,
                                  FWidth, u, halfW, v, halfW, FWidth, FHeight);
      break;
    case TVnxVideoType::I420: {
      int cs = (s + 1) / 2;
      const uint8_t* su = AData + FStride * static_cast<size_t>(FHeight);
      const uint8_t* sv = su + static_cast<size_t>(cs) * ((FHeight + 1) / 2);
      result = libyuv::I420Copy(AData, s, su, cs, sv, cs, y, FWidth, u, halfW, v, halfW, FWidth,
                                FHeight);
      break;
    }
    default:
      break;
  }
  // Success returns true; otherwise Drop stores the reason and returns false. A format without a
  // case keeps -1 and ends here.
  return result == 0 || Drop("conversion failed");
}

bool TVnxFrameConverter::ConvertJpeg(const uint8_t* AData, size_t ASize) {
  tjhandle jpeg = FJpeg;
  int width = 0, height = 0, subsamp = -1, colorspace = -1;
  if (ASize == 0 || ASize > (1u << 30)) return Drop("bad frame size");
  if (tjDecompressHeader3(jpeg, AData, static_cast<unsigned long>(ASize), &width, &height, &subsamp,
                          &colorspace) != 0)
    return Drop("no JPEG header");
  // The planes were laid out for the negotiated size, so a JPEG of any other size would not fit
  // them.
  if (width != FWidth || height != FHeight) return Drop("JPEG of another size");
  if (colorspace != TJCS_YCbCr && colorspace != TJCS_GRAY) return Drop("JPEG not in YCbCr");
  if (subsamp < 0 || subsamp >= TJ_NUMSAMP) return Drop("JPEG subsampling unknown");

  uint8_t* y = FI420.data();
  uint8_t* u = const_cast<uint8_t*>(FFrame.U);
  uint8_t* v = const_cast<uint8_t*>(FFrame.V);
  int halfW = FFrame.StrideU;
  int halfH = (FHeight + 1) / 2;
  unsigned char* planes[3] = {y, u, v};
  int strides[3] = {FWidth, halfW, halfW};
  int cw = 0, ch = 0;
  // 4:2:0 decodes straight into FI420, and gray decodes only Y. Other samplings decode chroma into
  // FChroma: 640x480 at 4:2:2 gives cw 320, ch 480 and 307200 bytes.
  if (subsamp != TJSAMP_420 && subsamp != TJSAMP_GRAY) {
    // Chroma at its own sampling first, then brought to 4:2:0 below.
    cw = tjPlaneWidth(1, FWidth, subsamp);
    ch = tjPlaneHeight(1, FHeight, subsamp);
    if (cw <= 0 || ch <= 0) return Drop("JPEG subsampling unknown");
    FChroma.resize(2 * static_cast<size_t>(cw) * static_cast<size_t>(ch));
    planes[1] = FChroma.data();
    planes[2] = FChroma.data() + static_cast<size_t>(cw) * static_cast<size_t>(ch);
    strides[1] = strides[2] = cw;
  }
  // Scans are limited: a hostile progressive stream cannot make a frame cost seconds. A warning
  // (damaged data the decoder got past) still gives a whole picture.
  if (tjDecompressToYUVPlanes(jpeg, AData, static_cast<unsigned long>(ASize), planes, FWidth,
                              strides, FHeight, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(jpeg) != TJERR_WARNING)
    return Drop("JPEG decoding failed");

  int result = 0;
  switch (subsamp) {
    case TJSAMP_420:
      break;
    case TJSAMP_GRAY:
      // Neutral chroma of 128 turns the grey luma into a grey I420 picture.
      std::memset(u, 128, static_cast<size_t>(halfW) * halfH);
      std::memset(v, 128, static_cast<size_t>(halfW) * halfH);
      break;
    case TJSAMP_422:
      // Y is passed as both source and destination; only the chroma is halved vertically.
      result = libyuv::I422ToI420(y, FWidth, planes[1], cw, planes[2], cw, y, FWidth, u, halfW, v,
                                  halfW, FWidth, FHeight);
      break;
    case TJSAMP_444:
      result = libyuv::I444ToI420(y, FWidth, planes[1], cw, planes[2], cw, y, FWidth, u, halfW, v,
                                  halfW, FWidth, FHeight);
      break;
    default:
      // Other samplings are resized to the half-size planes; ScalePlane gives no result here, so
      // result stays 0.
      libyuv::ScalePlane(planes[1], cw, cw, ch, u, halfW, halfW, halfH, libyuv::kFilterBilinear);
      libyuv::ScalePlane(planes[2], cw, cw, ch, v, halfW, halfW, halfH, libyuv::kFilterBilinear);
      break;
  }
  return result == 0 || Drop("conversion failed");
}

}  // namespace kvx::capture
