// The capture library's frame converter fed what a camera (or its driver) may send: any bytes as
// a YUYV, NV12, I420 or MJPEG frame of any negotiated size and line length. Input: format (1
// byte), width and height (2 bytes each, little-endian, taken modulo 640 plus 1), line padding
// (1 byte), then the frame. Oracles: a raw frame converts exactly when it holds a whole picture;
// a converted raw frame's luma is the camera's luma; a JPEG converts only at the negotiated size.
#include <libyuv/convert.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VnxFrameConverter.h"

using namespace kvx::capture;

namespace {

constexpr TVnxVideoType KTypes[] = {TVnxVideoType::YUY2, TVnxVideoType::NV12, TVnxVideoType::I420,
                                    TVnxVideoType::MJPEG};

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 6) return 0;
  TVnxVideoType type = KTypes[AData[0] % 4];
  int32_t width = 1 + (AData[1] | AData[2] << 8) % 640;
  int32_t height = 1 + (AData[3] | AData[4] << 8) % 640;
  uint32_t padding = AData[5] % 64;
  const uint8_t* frame = AData + 6;
  size_t size = ASize - 6;

  uint32_t least = type == TVnxVideoType::YUY2 ? uint32_t(width + 1) / 2 * 4 : uint32_t(width);
  uint32_t stride = type == TVnxVideoType::MJPEG ? 0 : least + padding;
  TVnxFrameConverter converter;
  Check(converter.Configure(type, width, height, stride));
  // Copied, so that a read past the frame is one past a heap block the sanitizer sees.
  std::vector<uint8_t> bytes(frame, frame + size);
  bool converted = converter.Convert(bytes.data(), bytes.size());

  size_t h = size_t(height), halfH = (h + 1) / 2;
  size_t needed = type == TVnxVideoType::YUY2   ? stride * h
                  : type == TVnxVideoType::NV12 ? stride * (h + halfH)
                                                : stride * h + 2 * ((stride + 1) / 2) * halfH;
  const TVnxI420Frame& out = converter.Frame();
  if (type != TVnxVideoType::MJPEG) {
    Check(converted == (size >= needed));
    if (!converted) return 0;
    size_t step = type == TVnxVideoType::YUY2 ? 2 : 1;
    for (size_t r = 0; r < h; r += 7)
      for (size_t c = 0; c < size_t(width); c += 5)
        Check(out.Y[r * size_t(width) + c] == bytes[r * stride + c * step]);
    return 0;
  }
  if (converted) {
    tjhandle jpeg = tjInitDecompress();
    int w = 0, hh = 0, subsamp = 0, colorspace = 0;
    Check(tjDecompressHeader3(jpeg, bytes.data(), bytes.size(), &w, &hh, &subsamp, &colorspace) ==
          0);
    Check(w == width && hh == height);
    tjDestroy(jpeg);
    Check(out.Width == width && out.Height == height && out.StrideU == (width + 1) / 2);
  }
  return 0;
}
