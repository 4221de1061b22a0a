#pragma once
// A scripted V4L2 system behind the back end's I/O seam: video nodes with their capabilities,
// formats, sizes and rates, udev links and sysfs ids, and a stream fed frame by frame by the
// test. Written from the V4L2 ioctl contracts, not from the back end. Any thread.

#include <linux/videodev2.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "v4l2/VnxV4L2Io.h"

namespace kvx::capture::testing {

struct TScriptedFormat {
  uint32_t PixelFormat;
  uint32_t Width, Height;
  std::vector<uint32_t> Rates;  // discrete frame rates
};

struct TScriptedNode {
  std::string Node;  // "video0"
  std::string Card = "Scripted Camera";
  std::string BusInfo = "usb-0000:00:14.0-1";
  uint32_t Caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<TScriptedFormat> Formats;
  std::string ByIdLink;  // name under /dev/v4l/by-id, or none
  std::string UsbVendor, UsbProduct;
  int FormatError = 0;          // errno of VIDIOC_S_FMT (EBUSY: another program streams)
  uint32_t ExtraLineBytes = 0;  // padding the driver adds to each line
};

struct TScriptedFrame {
  std::vector<uint8_t> Bytes;
  int64_t TimestampUs = 0;
  uint32_t Flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
};

class TScriptedCamera final : public IVnxV4L2Io {
 public:
  TScriptedCamera();
  ~TScriptedCamera() override;

  void AddNode(TScriptedNode ANode);
  void RemoveNode(const std::string& ANode);
  // Queued for the stream; the capture thread takes it once a buffer is free.
  void PushFrame(TScriptedFrame AFrame);
  // The camera is unplugged: open descriptors fail with ENODEV from now on.
  void Unplug();

  // What the back end did.
  struct TStats {
    int OpenNow = 0;  // descriptors not closed yet
    int Mapped = 0;   // buffers mapped and not unmapped yet
    bool Streaming = false;
    uint32_t Width = 0, Height = 0, PixelFormat = 0, Rate = 0;
    int GoneErrors = 0;  // ENODEV answers given
  };
  TStats Stats();

  std::vector<std::string> ListDirectory(const std::string& APath) override;
  std::string ResolvePath(const std::string& APath) override;
  std::string ReadLine(const std::string& APath) override;
  int Open(const std::string& APath) override;
  int Close(int AFd) override;
  int Ioctl(int AFd, unsigned long ARequest, void* AArg) override;
  void* Mmap(size_t ALength, int AFd, int64_t AOffset) override;
  int Munmap(void* AAddress, size_t ALength) override;
  int Poll(int AFd, int AWakeFd, int ATimeoutMs, TVnxPollResult& AResult) override;

 private:
  struct TBuffer {
    std::vector<uint8_t> Memory;
    bool Queued = false;
  };
  int Fail(int AError) const;
  const TScriptedNode* NodeOf(int AFd) const;
  int Control(const TScriptedNode& ANode, unsigned long ARequest, void* AArg);
  void Signal();  // the ready descriptor follows the frame queue

  mutable std::mutex FLock;
  std::vector<TScriptedNode> FNodes;
  std::map<int, std::string> FOpen;  // descriptor -> node
  int FNextFd = 1000;
  bool FGone = false;
  std::vector<TBuffer> FBuffers;
  uint32_t FSizeImage = 0;  // of the format set last
  std::vector<TScriptedFrame> FPending;
  TStats FStats;
  int FReadyFd;  // eventfd, readable while frames wait or the camera is gone
};

}  // namespace kvx::capture::testing
