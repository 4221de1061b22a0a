/*
 * Fakes the V4L2 kernel side for the capture back end: each call answers from scripted nodes
 * instead of real devices. Open hands out descriptors from 1000 upward and maps each to a node
 * name. Ioctl passes requests on to Control, which sets formats, sizes buffers and moves frames
 * between the test's queue and those buffers. Mmap then returns a buffer's own memory. An eventfd
 * follows whether frames wait or the camera is gone, so Poll can block on it beside the caller's
 * wake descriptor. Public calls take FLock; Signal, NodeOf and Control expect it held.
 */
#include "VnxScriptedCamera.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvx::capture::testing {

namespace {

// QUERYBUF gives buffer N the offset N * 4096 and Mmap divides it back, so buffer 2 is offset 8192
// and index 2.
constexpr uint32_t KPageSize = 4096;

// Zeroing first makes any shorter text NUL-terminated.
void SetText(uint8_t* AField, size_t ASize, const std::string& AText) {
  std::memset(AField, 0, ASize);
  std::memcpy(AField, AText.data(), std::min(ASize, AText.size()));  // may fill without a NUL
}

// Bytes per line and per picture as a driver reports them.
void FillSizes(v4l2_pix_format& APix, uint32_t AExtra) {
  // YUYV packs two pixels in four bytes, so width 641 gives 1284 bytes per line. NV12 adds
  // half-height chroma lines: 481 lines gives 481 + 241. YUV420 has two chroma planes, each half
  // the line width and half the height, rounded up: 640x481 gives 640*481 + 2*320*241.
  uint32_t w = APix.width, h = APix.height;
  switch (APix.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
      APix.bytesperline = (w + 1) / 2 * 4 + AExtra;
      APix.sizeimage = APix.bytesperline * h;
      break;
    case V4L2_PIX_FMT_NV12:
      APix.bytesperline = w + AExtra;
      APix.sizeimage = APix.bytesperline * (h + (h + 1) / 2);
      break;
    case V4L2_PIX_FMT_YUV420:
      APix.bytesperline = w + AExtra;
      APix.sizeimage = APix.bytesperline * h + 2 * ((APix.bytesperline + 1) / 2) * ((h + 1) / 2);
      break;
    default:  // compressed
      APix.bytesperline = 0;
      APix.sizeimage = w * h * 2 + 4096;
  }
}

}  // namespace

// Nonblocking, so Signal's drain loop ends at EAGAIN instead of blocking on an empty counter.
TScriptedCamera::TScriptedCamera() : FReadyFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TScriptedCamera::~TScriptedCamera() { ::close(FReadyFd); }

void TScriptedCamera::AddNode(TScriptedNode ANode) {
  std::lock_guard lock(FLock);
  FNodes.push_back(std::move(ANode));
}

void TScriptedCamera::RemoveNode(const std::string& ANode) {
  std::lock_guard lock(FLock);
  // Descriptors already open on the node stay in FOpen; NodeOf then finds no node, and their
  // ioctls get ENODEV.
  std::erase_if(FNodes, [&](const TScriptedNode& n) { return n.Node == ANode; });
}

void TScriptedCamera::PushFrame(TScriptedFrame AFrame) {
  std::lock_guard lock(FLock);
  FPending.push_back(std::move(AFrame));
  // Runs after the push, under the lock, so the eventfd turns readable for a waiting Poll.
  Signal();
}

void TScriptedCamera::Unplug() {
  std::lock_guard lock(FLock);
  FGone = true;
  Signal();
}

TScriptedCamera::TStats TScriptedCamera::Stats() {
  std::lock_guard lock(FLock);
  TStats stats = FStats;
  // Counted at the time of the call, from the descriptors not yet closed.
  stats.OpenNow = static_cast<int>(FOpen.size());
  return stats;
}

// The counter is emptied and then set to 1 only while frames wait or the camera is gone. Taking
// the last frame therefore makes the descriptor unreadable again. A failed write is ignored.
void TScriptedCamera::Signal() {
  uint64_t value;
  while (::read(FReadyFd, &value, sizeof value) > 0) {
  }
  if (FGone || !FPending.empty()) {
    value = 1;
    if (::write(FReadyFd, &value, sizeof value) < 0) {
    }
  }
}

// Mimics a system call: errno is set and -1 returned.
int TScriptedCamera::Fail(int AError) const {
  errno = AError;
  return -1;
}

// Null for a descriptor that is not open, or whose node has been removed.
const TScriptedNode* TScriptedCamera::NodeOf(int AFd) const {
  auto open = FOpen.find(AFd);
  if (open == FOpen.end()) return nullptr;
  for (const TScriptedNode& node : FNodes)
    if (node.Node == open->second) return &node;
  return nullptr;
}

std::vector<std::string> TScriptedCamera::ListDirectory(const std::string& APath) {
  std::lock_guard lock(FLock);
  std::vector<std::string> names;
  if (APath == "/dev") {
    // Names that are not cameras, and a reversed order, make the caller filter and sort. Nodes
    // video0 and video2 list as video2, video0, tty0, videoX1, video, null.
    names = {"null", "video", "videoX1", "tty0"};  // not cameras
    for (const TScriptedNode& node : FNodes) names.push_back(node.Node);
    std::reverse(names.begin(), names.end());  // directories come in no order
  } else if (APath == "/dev/v4l/by-id") {
    for (const TScriptedNode& node : FNodes)
      if (!node.ByIdLink.empty()) names.push_back(node.ByIdLink);
  }
  return names;
}

// A node path resolves to itself and a by-id link to its node. Anything else gives an empty
// string.
std::string TScriptedCamera::ResolvePath(const std::string& APath) {
  std::lock_guard lock(FLock);
  for (const TScriptedNode& node : FNodes) {
    if (APath == "/dev/" + node.Node) return APath;
    if (!node.ByIdLink.empty() && APath == "/dev/v4l/by-id/" + node.ByIdLink)
      return "/dev/" + node.Node;
  }
  return {};
}

std::string TScriptedCamera::ReadLine(const std::string& APath) {
  std::lock_guard lock(FLock);
  for (const TScriptedNode& node : FNodes) {
    // Only this exact path string matches; any other path reads as empty.
    std::string device = "/sys/class/video4linux/" + node.Node + "/device/../";
    if (APath == device + "idVendor") return node.UsbVendor;
    if (APath == device + "idProduct") return node.UsbProduct;
  }
  return {};
}

int TScriptedCamera::Open(const std::string& APath) {
  std::lock_guard lock(FLock);
  for (const TScriptedNode& node : FNodes) {
    if (APath != "/dev/" + node.Node) continue;
    // Unplugging fails only paths of known nodes; an unknown path still gives ENOENT. Descriptor
    // numbers are never reused.
    if (FGone) return Fail(ENODEV);
    FOpen[FNextFd] = node.Node;
    return FNextFd++;
  }
  return Fail(ENOENT);
}

int TScriptedCamera::Close(int AFd) {
  std::lock_guard lock(FLock);
  // Closing an unknown descriptor, or one already closed, gives EBADF.
  return FOpen.erase(AFd) ? 0 : Fail(EBADF);
}

int TScriptedCamera::Ioctl(int AFd, unsigned long ARequest, void* AArg) {
  std::lock_guard lock(FLock);
  if (!FOpen.count(AFd)) return Fail(EBADF);
  // Only ioctls on open descriptors after Unplug count as GoneErrors.
  if (FGone) {
    ++FStats.GoneErrors;
    return Fail(ENODEV);
  }
  const TScriptedNode* node = NodeOf(AFd);
  return node ? Control(*node, ARequest, AArg) : Fail(ENODEV);
}

int TScriptedCamera::Control(const TScriptedNode& ANode, unsigned long ARequest, void* AArg) {
  // Distinct pixel formats in the order they first appear.
  std::vector<uint32_t> pixelFormats;
  for (const TScriptedFormat& f : ANode.Formats)
    if (std::find(pixelFormats.begin(), pixelFormats.end(), f.PixelFormat) == pixelFormats.end())
      pixelFormats.push_back(f.PixelFormat);
  auto sizesOf = [&](uint32_t APixelFormat) {
    std::vector<const TScriptedFormat*> sizes;
    for (const TScriptedFormat& f : ANode.Formats)
      if (f.PixelFormat == APixelFormat) sizes.push_back(&f);
    return sizes;
  };

  switch (ARequest) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(AArg);
      *cap = {};
      SetText(cap->driver, sizeof cap->driver, "scripted");
      SetText(cap->card, sizeof cap->card, ANode.Card);
      SetText(cap->bus_info, sizeof cap->bus_info, ANode.BusInfo);
      cap->device_caps = ANode.Caps;
      cap->capabilities = ANode.Caps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* desc = static_cast<v4l2_fmtdesc*>(AArg);
      if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= pixelFormats.size())
        return Fail(EINVAL);
      desc->pixelformat = pixelFormats[desc->index];
      // Only MJPEG is flagged compressed.
      desc->flags = desc->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* size = static_cast<v4l2_frmsizeenum*>(AArg);
      auto sizes = sizesOf(size->pixel_format);
      if (size->index >= sizes.size()) return Fail(EINVAL);
      size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      size->discrete = {sizes[size->index]->Width, sizes[size->index]->Height};
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* interval = static_cast<v4l2_frmivalenum*>(AArg);
      // The first entry with the asked size decides. Rate r is reported as an interval of 1/r
      // second.
      for (const TScriptedFormat* f : sizesOf(interval->pixel_format)) {
        if (f->Width != interval->width || f->Height != interval->height) continue;
        if (interval->index >= f->Rates.size()) return Fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = {1, f->Rates[interval->index]};
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_S_FMT: {
      auto* format = static_cast<v4l2_format*>(AArg);
      if (ANode.FormatError) return Fail(ANode.FormatError);
      v4l2_pix_format& pix = format->fmt.pix;
      auto sizes = sizesOf(pix.pixelformat);
      // An unknown pixel format falls back to the node's first one.
      if (sizes.empty()) pix.pixelformat = pixelFormats.at(0);
      sizes = sizesOf(pix.pixelformat);
      // The nearest size the camera has.
      const TScriptedFormat* best = sizes[0];
      for (const TScriptedFormat* f : sizes)
        if (f->Width == pix.width && f->Height == pix.height) best = f;
      pix.width = best->Width;
      pix.height = best->Height;
      pix.field = V4L2_FIELD_NONE;
      FillSizes(pix, ANode.ExtraLineBytes);
      FStats.Width = pix.width;
      FStats.Height = pix.height;
      FStats.PixelFormat = pix.pixelformat;
      // REQBUFS sizes buffers from this value, so S_FMT must come first. Buffers already allocated
      // keep their old size.
      FSizeImage = pix.sizeimage;
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto* parm = static_cast<v4l2_streamparm*>(AArg);
      const v4l2_fract& t = parm->parm.capture.timeperframe;
      // Integer frames per second: 1/30 gives 30, and a zero numerator gives 0.
      FStats.Rate = t.numerator ? t.denominator / t.numerator : 0;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* request = static_cast<v4l2_requestbuffers*>(AArg);
      if (request->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
      if (FStats.Streaming) return Fail(EBUSY);
      // At most 8 buffers. A count of 0 leaves none, and STREAMON then fails with EINVAL.
      FBuffers.assign(std::min<uint32_t>(request->count, 8), {});
      for (TBuffer& buffer : FBuffers) buffer.Memory.assign(FSizeImage, 0);
      request->count = static_cast<uint32_t>(FBuffers.size());
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(AArg);
      if (buffer->index >= FBuffers.size()) return Fail(EINVAL);
      buffer->length = static_cast<uint32_t>(FBuffers[buffer->index].Memory.size());
      buffer->m.offset = buffer->index * KPageSize;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(AArg);
      // A buffer already queued cannot be queued again.
      if (buffer->index >= FBuffers.size() || FBuffers[buffer->index].Queued) return Fail(EINVAL);
      FBuffers[buffer->index].Queued = true;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(AArg);
      // Fills the lowest-index queued buffer, whatever the queue order. A frame larger than the
      // buffer is cut to fit.
      auto free =
          std::find_if(FBuffers.begin(), FBuffers.end(), [](const TBuffer& b) { return b.Queued; });
      if (!FStats.Streaming) return Fail(EINVAL);
      if (FPending.empty() || free == FBuffers.end()) return Fail(EAGAIN);
      TScriptedFrame frame = std::move(FPending.front());
      FPending.erase(FPending.begin());
      // Readiness must drop once the last pending frame is taken.
      Signal();
      size_t used = std::min(frame.Bytes.size(), free->Memory.size());
      std::memcpy(free->Memory.data(), frame.Bytes.data(), used);
      free->Queued = false;
      buffer->index = static_cast<uint32_t>(free - FBuffers.begin());
      buffer->bytesused = static_cast<uint32_t>(used);
      buffer->flags = frame.Flags;
      // 2500000 µs becomes 2 s and 500000 µs.
      buffer->timestamp.tv_sec = frame.TimestampUs / 1000000;
      buffer->timestamp.tv_usec = frame.TimestampUs % 1000000;
      return 0;
    }
    case VIDIOC_STREAMON:
      if (FBuffers.empty()) return Fail(EINVAL);
      FStats.Streaming = true;
      return 0;
    case VIDIOC_STREAMOFF:
      FStats.Streaming = false;
      // After STREAMOFF every buffer must be queued again before frames flow.
      for (TBuffer& buffer : FBuffers) buffer.Queued = false;
      return 0;
    default:
      // ENOTTY answers unsupported requests, as a driver does.
      return Fail(ENOTTY);
  }
}

void* TScriptedCamera::Mmap(size_t ALength, int AFd, int64_t AOffset) {
  std::lock_guard lock(FLock);
  // The length must equal the buffer's size exactly. Mapped counts calls, and Munmap lowers it
  // whatever address it is given.
  size_t index = static_cast<size_t>(AOffset) / KPageSize;
  if (!FOpen.count(AFd) || index >= FBuffers.size() || ALength != FBuffers[index].Memory.size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  ++FStats.Mapped;
  return FBuffers[index].Memory.data();
}

int TScriptedCamera::Munmap(void*, size_t) {
  std::lock_guard lock(FLock);
  --FStats.Mapped;
  return 0;
}

int TScriptedCamera::Poll(int AFd, int AWakeFd, int ATimeoutMs, TVnxPollResult& AResult) {
  pollfd fds[2] = {{FReadyFd, POLLIN, 0}, {AWakeFd, POLLIN, 0}};
  // Waits without the lock, so PushFrame or Unplug on another thread can wake it.
  int result = ::poll(fds, 2, ATimeoutMs);
  if (result < 0) return -1;
  std::lock_guard lock(FLock);
  AResult.Woken = (fds[1].revents & POLLIN) != 0;
  bool queued =
      std::any_of(FBuffers.begin(), FBuffers.end(), [](const TBuffer& b) { return b.Queued; });
  // The eventfd alone is not enough. A frame, a queued buffer and streaming are all needed, so a
  // wake-up can return a positive count with Readable false.
  AResult.Readable =
      (fds[0].revents & POLLIN) != 0 && !FPending.empty() && queued && FStats.Streaming;
  AResult.Failed = FGone && FOpen.count(AFd);
  return result;
}

}  // namespace kvx::capture::testing
