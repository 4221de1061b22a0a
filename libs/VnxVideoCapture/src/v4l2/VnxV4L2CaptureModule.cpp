/*
 * Runs one camera's V4L2 capture. StartCapture opens the node, picks the listed format that best
 * matches the wish, sets it, maps and queues the driver's buffers, starts streaming and then
 * starts a thread. The thread polls the camera and an eventfd; it dequeues each ready buffer,
 * converts it, hands it with a timestamp to the registered sink and queues it again. StopCapture
 * writes the eventfd, joins the thread and calls Release to undo the setup. Fail and each early
 * return also go through Release, so a failed start leaves no descriptor or mapping open.
 */
#include "VnxV4L2CaptureModule.h"

#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "../VnxCaptureLog.h"
#include "../VnxCaptureMatch.h"

namespace kvx::capture {

namespace {

// The number of buffers asked of the driver; the driver may grant another count, which is accepted
// from 1 to 32.
constexpr uint32_t KBufferCount = 4;
// A camera failing this many buffers in a row is taken for gone.
constexpr unsigned KMaxFailures = 50;

// Errors taken to mean the device was unplugged or is unusable, as opposed to a passing failure
// that is counted and retried.
bool Gone(int AError) { return AError == ENODEV || AError == ENXIO || AError == EIO; }

// Steady clock in microseconds, the fallback frame time when the driver's stamp is not on the
// monotonic clock.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TVnxV4L2CaptureModule::TVnxV4L2CaptureModule(std::shared_ptr<IVnxV4L2Io> AIo,
                                             TVnxV4L2Device ADevice)
    : FIo(std::move(AIo)), FDevice(std::move(ADevice)) {}

// Stopping here joins the capture thread before the members it reads are destroyed.
TVnxV4L2CaptureModule::~TVnxV4L2CaptureModule() { StopCapture(); }

// EBUSY gets its own message naming another user of the camera; every failure ends in Release, so
// the caller's -1 leaves the module stopped.
int32_t TVnxV4L2CaptureModule::Fail(const char* AWhat, int AError) {
  if (AError == EBUSY)
    VNX_LOG(KLogError, "camera %s is busy: another program uses it (%s)", FDevice.Path.c_str(),
            AWhat);
  else
    VNX_LOG(KLogError, "camera %s: %s failed: %s", FDevice.Path.c_str(), AWhat,
            std::strerror(AError));
  Release();
  return -1;
}

int32_t TVnxV4L2CaptureModule::StartCapture(const TVnxCapability& AWanted) {
  // A second start first tears down any running capture, so start can be called again without a
  // stop in between.
  StopCapture();
  FFd = FIo->Open(FDevice.Path);
  if (FFd < 0) return Fail("open", errno);

  // The capability list keeps the format list's order, so the index BestMatch returns also picks
  // the matching pixel format.
  std::vector<TVnxV4L2Format> formats = ReadFormats(*FIo, FFd);
  std::vector<TVnxCapability> capabilities;
  for (const TVnxV4L2Format& format : formats) capabilities.push_back(format.Capability);
  int32_t best = BestMatch(capabilities, AWanted);
  if (best < 0) {
    VNX_LOG(KLogError, "camera %s offers no format we convert", FDevice.Path.c_str());
    Release();
    return -1;
  }
  const TVnxV4L2Format& chosen = formats[static_cast<size_t>(best)];

  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = static_cast<uint32_t>(chosen.Capability.Width);
  format.fmt.pix.height = static_cast<uint32_t>(chosen.Capability.Height);
  format.fmt.pix.pixelformat = chosen.PixelFormat;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  // S_FMT writes back what the driver chose, which may differ from the request in size, stride or
  // even pixel format.
  if (FIo->Ioctl(FFd, VIDIOC_S_FMT, &format) != 0) return Fail("setting the format", errno);
  // Frames come at the size the driver settled on.
  const v4l2_pix_format& pix = format.fmt.pix;
  // The converter is set up for the driver's size and stride, not the requested ones; a changed
  // pixel format is refused because the video type belongs to the requested one.
  if (pix.pixelformat != chosen.PixelFormat ||
      !FConverter.Configure(chosen.Capability.VideoType, static_cast<int32_t>(pix.width),
                            static_cast<int32_t>(pix.height), pix.bytesperline)) {
    VNX_LOG(KLogError, "camera %s settled on a format we cannot convert (%ux%u, line %u)",
            FDevice.Path.c_str(), pix.width, pix.height, pix.bytesperline);
    Release();
    return -1;
  }
  VNX_LOG(KLogInfo, "camera %s: %ux%u at %d fps, format %d", FDevice.Path.c_str(), pix.width,
          pix.height, chosen.Capability.MaxFps, static_cast<int>(chosen.Capability.VideoType));

  // Zero means the rate is unknown, and the driver's own rate is kept; a refused rate is only
  // logged and does not fail the start.
  if (chosen.Capability.MaxFps > 0) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A frame time of 1/MaxFps seconds, for example 1/30 for 30 fps.
    parm.parm.capture.timeperframe = {1, static_cast<uint32_t>(chosen.Capability.MaxFps)};
    if (FIo->Ioctl(FFd, VIDIOC_S_PARM, &parm) != 0)
      VNX_LOG(KLogInfo, "camera %s keeps its own frame rate", FDevice.Path.c_str());
  }

  v4l2_requestbuffers request{};
  request.count = KBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (FIo->Ioctl(FFd, VIDIOC_REQBUFS, &request) != 0) return Fail("requesting buffers", errno);
  // A granted count of zero or more than 32 is treated as running out of memory.
  if (request.count == 0 || request.count > 32) return Fail("requesting buffers", ENOMEM);
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (FIo->Ioctl(FFd, VIDIOC_QUERYBUF, &buffer) != 0) return Fail("querying a buffer", errno);
    void* start = FIo->Mmap(buffer.length, FFd, buffer.m.offset);
    if (start == MAP_FAILED) return Fail("mapping a buffer", errno);
    // The mapping is recorded before queueing, so Release unmaps it even when the queueing fails.
    FBuffers.push_back({start, buffer.length});
    if (FIo->Ioctl(FFd, VIDIOC_QBUF, &buffer) != 0) return Fail("queueing a buffer", errno);
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (FIo->Ioctl(FFd, VIDIOC_STREAMON, &type) != 0) return Fail("starting the stream", errno);
  // Set only after STREAMON succeeds, so Release sends STREAMOFF only for a stream that runs.
  FStreaming = true;

  // The eventfd is made after streaming starts; if it fails, Fail still tears the stream down.
  FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWakeFd < 0) return Fail("making the wake descriptor", errno);
  FLoggedDrop = false;
  FRunning = true;
  // FRunning is set before the thread exists, so CaptureStarted reports the start at once; the
  // loop clears it when it ends on its own.
  FThread = std::thread([this] { CaptureLoop(); });
  return 0;
}

int32_t TVnxV4L2CaptureModule::StopCapture() {
  if (FThread.joinable()) {
    uint64_t one = 1;
    // Any nonzero write makes the eventfd readable, which the loop's poll reports as Woken.
    if (::write(FWakeFd, &one, sizeof one) < 0) {
      // An eventfd write fails only when its counter is full, and then it is readable anyway.
    }
    FThread.join();
  }
  // Release runs even when no thread ran, so it also cleans up after a half-made start or a loop
  // that ended by itself.
  Release();
  return 0;
}

// Each step checks its own state, so Release can run any number of times and after any partial
// start.
void TVnxV4L2CaptureModule::Release() {
  FRunning = false;
  if (FStreaming) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    FIo->Ioctl(FFd, VIDIOC_STREAMOFF, &type);  // fails harmlessly when the camera is gone
    FStreaming = false;
  }
  for (const TBuffer& buffer : FBuffers) FIo->Munmap(buffer.Start, buffer.Length);
  if (!FBuffers.empty()) {
    v4l2_requestbuffers request{};
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // REQBUFS with a count of zero frees the driver's buffers once they are unmapped.
    FIo->Ioctl(FFd, VIDIOC_REQBUFS, &request);
    FBuffers.clear();
  }
  if (FFd >= 0) FIo->Close(FFd);
  FFd = -1;
  if (FWakeFd >= 0) ::close(FWakeFd);
  FWakeFd = -1;
}

void TVnxV4L2CaptureModule::CaptureLoop() {
  unsigned failures = 0;
  for (;;) {
    TVnxPollResult ready;
    // The two-second timeout only repeats the wait; it ends nothing.
    int polled = FIo->Poll(FFd, FWakeFd, 2000, ready);
    // The wake check comes before any other result, so a stop request wins over a ready buffer or
    // a poll error.
    if (ready.Woken) break;
    if (polled < 0) {
      VNX_LOG(KLogError, "camera %s: waiting failed: %s", FDevice.Path.c_str(),
              std::strerror(errno));
      break;
    }
    // A timeout, or a return with neither readiness nor an error on the camera, waits again; an
    // error state still tries a dequeue so that Gone can recognise an unplug.
    if (polled == 0 || !(ready.Readable || ready.Failed)) continue;
    if (!TakeOneBuffer(failures)) break;
  }
  // Cleared here too, so CaptureStarted reports false once the camera is gone or keeps failing.
  FRunning = false;
}

bool TVnxV4L2CaptureModule::TakeOneBuffer(unsigned& AFailures) {
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  // A failed dequeue that is not a gone-device error counts toward KMaxFailures; the 50th failure
  // in a row ends capture.
  if (FIo->Ioctl(FFd, VIDIOC_DQBUF, &buffer) != 0) {
    int error = errno;
    if (Gone(error)) {
      VNX_LOG(KLogInfo, "camera %s is gone", FDevice.Path.c_str());
      return false;
    }
    if (++AFailures < KMaxFailures) return true;
    VNX_LOG(KLogError, "camera %s keeps failing (%s): capture ends", FDevice.Path.c_str(),
            std::strerror(error));
    return false;
  }
  // A buffer whose index lies outside the mapped buffers is not queued back and counts as a
  // failure.
  if (buffer.index >= FBuffers.size()) {
    VNX_LOG(KLogError, "camera %s returned buffer %u of %zu", FDevice.Path.c_str(), buffer.index,
            FBuffers.size());
    return ++AFailures < KMaxFailures;
  }
  // Only a good dequeue resets the count, so the failures have to be consecutive to end capture.
  AFailures = 0;
  // The sink is read once per buffer; another thread may change it or set it to null between
  // buffers.
  IVnxFrameSink* sink = FSink.load();
  const TBuffer& mapped = FBuffers[buffer.index];
  // The byte count is clamped to the mapping, so a driver that reports more than the buffer holds
  // cannot make the converter read past it.
  size_t used = std::min<size_t>(buffer.bytesused, mapped.Length);
  // A buffer flagged with an error is not converted, but the sink is told that a frame was
  // discarded.
  if (buffer.flags & V4L2_BUF_FLAG_ERROR) {
    if (sink) sink->OnDiscardedFrame();
  } else if (!FConverter.Convert(static_cast<const uint8_t*>(mapped.Start), used)) {
    // Logged loudly once per run, then only at the verbose level.
    VNX_LOG(FLoggedDrop ? KLogVerbose : KLogWarning, "camera %s: frame dropped (%s, %zu bytes)",
            FDevice.Path.c_str(), FConverter.LastError(), used);
    FLoggedDrop = true;
    if (sink) sink->OnDiscardedFrame();
  } else if (sink) {
    TVnxI420Frame frame = FConverter.Frame();
    bool monotonic =
        (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    // For example, tv_sec 12 and tv_usec 500 give 12000500 microseconds; a zero stamp or a stamp
    // on another clock falls back to NowUs.
    int64_t stamp =
        static_cast<int64_t>(buffer.timestamp.tv_sec) * 1000000 + buffer.timestamp.tv_usec;
    // The buffer's time when it is on the monotonic clock; else the time it arrived.
    frame.TimestampUs = monotonic && stamp > 0 ? stamp : NowUs();
    sink->OnFrame(frame);
  }
  // Every dequeued buffer with a valid index is queued again, whatever happened to its frame, so
  // the driver keeps it to fill.
  if (FIo->Ioctl(FFd, VIDIOC_QBUF, &buffer) != 0) {
    if (Gone(errno)) {
      VNX_LOG(KLogInfo, "camera %s is gone", FDevice.Path.c_str());
      return false;
    }
    return ++AFailures < KMaxFailures;
  }
  return true;
}

}  // namespace kvx::capture
