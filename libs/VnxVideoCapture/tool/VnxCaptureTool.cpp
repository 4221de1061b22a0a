// vnx-capture: lists the cameras with their formats, and grabs frames from one into a .y4m file.
//   vnx-capture list
//   vnx-capture grab <camera id or number> <file.y4m> [width height [fps [frames]]]
// It goes through the library's interface as the client does; only the format list comes
// from the V4L2 back end directly, which the interface does not offer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "VnxVideoCapture.h"
#include "v4l2/VnxV4L2DeviceInfo.h"
#include "v4l2/VnxV4L2Io.h"

namespace {

// Creates the library object and asks it for the capture interface. The creation reference is
// dropped after the query, so the result holds only what the query stored, or null if it stored
// nothing.
IVnxVideoCapture* Open() {
  IVnxVideoCapture* unknown = nullptr;
  void* capture = nullptr;
  if (VnxVideoCapture_create(&unknown) != VNX_S_OK || !unknown) return nullptr;
  unknown->lpVtbl->QueryInterface(unknown, &IID_IVnxVideoCapture, &capture);
  unknown->lpVtbl->Release(unknown);
  return static_cast<IVnxVideoCapture*>(capture);
}

int List(IVnxVideoCapture* ACapture) {
  // Used only for the format list; the cameras are looked up again by the id the interface
  // reports.
  kvx::capture::TVnxV4L2DeviceInfo info(kvx::capture::SystemV4L2Io());
  uint32_t count = ACapture->lpVtbl->NumberOfDevices(ACapture);
  std::printf("%u camera(s)\n", count);
  for (uint32_t i = 0; i < count; ++i) {
    char name[256], id[256], product[64];
    // A device that fails to report its name is skipped, but the numbering keeps its index.
    if (ACapture->lpVtbl->GetDeviceName(ACapture, i, name, sizeof name, id, sizeof id, product,
                                        sizeof product) != 0)
      continue;
    std::printf("%u: %s\n   id %s%s%s\n", i, name, id, *product ? ", product " : "", product);
    kvx::capture::TVnxCapability cap;
    // Capabilities are indexed from zero, and the list stops at the first nonzero result.
    for (uint32_t k = 0; info.GetCapability(id, k, cap) == 0; ++k)
      std::printf("   %3u  %-5s %5dx%-5d %3d fps\n", k, kvx::capture::VideoTypeName(cap.VideoType),
                  cap.Width, cap.Height, cap.MaxFps);
  }
  return 0;
}

// Shared by the frame callback and Grab's wait; every field is read and written under Lock.
struct TGrab {
  std::mutex Lock;
  std::condition_variable Done;
  std::FILE* File = nullptr;
  int32_t Fps = 30;
  int Wanted = 30;
  int Written = 0;
  bool Failed = false;
};

void OnFrame(int32_t AWidth, int32_t AHeight, const uint8_t* AY, const uint8_t* AU,
             const uint8_t* AV, int32_t AYLen, int32_t AULen, int32_t AVLen, int64_t, void* AUser) {
  // Writes one frame per call until Wanted frames are written or a write fails; frames after that
  // are ignored.
  auto* grab = static_cast<TGrab*>(AUser);
  std::lock_guard lock(grab->Lock);
  if (grab->Written >= grab->Wanted || grab->Failed) return;
  bool ok = true;
  // The YUV4MPEG2 header goes out with the first frame, because only then is the frame size known;
  // its rate is the matched rate.
  if (grab->Written == 0)
    ok = std::fprintf(grab->File, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", AWidth, AHeight,
                      grab->Fps) > 0;
  ok = ok && std::fputs("FRAME\n", grab->File) >= 0 &&
       std::fwrite(AY, 1, static_cast<size_t>(AYLen), grab->File) == static_cast<size_t>(AYLen) &&
       std::fwrite(AU, 1, static_cast<size_t>(AULen), grab->File) == static_cast<size_t>(AULen) &&
       std::fwrite(AV, 1, static_cast<size_t>(AVLen), grab->File) == static_cast<size_t>(AVLen);
  // A failed write stops all further writing and wakes the waiter.
  grab->Failed = !ok;
  if (ok) ++grab->Written;
  if (grab->Written >= grab->Wanted || grab->Failed) grab->Done.notify_all();
}

int Grab(IVnxVideoCapture* ACapture, std::string AId, const std::string& AFile, int32_t AWidth,
         int32_t AHeight, int32_t AFps, int AFrames) {
  auto* api = ACapture->lpVtbl;
  // A small number is a camera's place in the list.
  if (!AId.empty() && AId.size() < 4 && AId.find_first_not_of("0123456789") == std::string::npos) {
    char id[256];
    if (api->GetDeviceName(ACapture, static_cast<uint32_t>(std::stoul(AId)), nullptr, 0, id,
                           sizeof id, nullptr, 0) == 0)
      AId = id;
  }
  int32_t w = 0, h = 0, fps = 0;
  uint8_t interlaced = 0;
  // Only checks that the camera and a format exist; the matched size is printed, while
  // StartCapture is given the requested values again.
  if (api->GetBestMatchedCapability(ACapture, AId.c_str(), AWidth, AHeight, AFps, &w, &h, &fps,
                                    &interlaced) < 0) {
    std::fprintf(stderr, "no camera \"%s\" or no format for it\n", AId.c_str());
    return 1;
  }
  // Written under a temporary name and renamed over nothing: an existing file stays.
  if (::access(AFile.c_str(), F_OK) == 0) {
    std::fprintf(stderr, "%s exists already\n", AFile.c_str());
    return 1;
  }
  std::string temporary = AFile + ".XXXXXX";
  // mkstemp replaces the XXXXXX in place, so temporary then holds the real name.
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  // The recording gets the usual mode, not the temporary file's 0600.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  TGrab grab;
  grab.File = ::fdopen(fd, "wb");
  // A matched rate of zero still gives the header 30 fps.
  grab.Fps = fps > 0 ? fps : 30;
  grab.Wanted = AFrames;
  std::printf("grabbing %d frame(s) of %dx%d at %d fps from %s\n", AFrames, w, h, grab.Fps,
              AId.c_str());
  bool ok = api->StartCapture(ACapture, AId.c_str(), AWidth, AHeight, AFps, &OnFrame, &grab) == 0;
  if (ok) {
    std::unique_lock lock(grab.Lock);
    // Waits ten seconds plus one second per five frames, so 30 frames allow 16 seconds; a timeout
    // fails the grab.
    ok = grab.Done.wait_for(lock, std::chrono::seconds(10) + std::chrono::seconds(AFrames / 5),
                            [&] { return grab.Written >= grab.Wanted || grab.Failed; });
    ok = ok && !grab.Failed;
  }
  // Stopped before the file, which the callback writes to, is flushed and closed.
  api->StopCapture(ACapture);
  // fsync puts the data on disk before the name appears.
  ok = ok && std::fflush(grab.File) == 0 && ::fsync(::fileno(grab.File)) == 0;
  ok = (std::fclose(grab.File) == 0) && ok;
  // link fails if AFile appeared in the meantime, so an existing file is never replaced. The
  // temporary name is then removed in every case; on success the data stays under AFile.
  if (ok && ::link(temporary.c_str(), AFile.c_str()) != 0) {
    std::perror(AFile.c_str());
    ok = false;
  }
  ::unlink(temporary.c_str());
  if (!ok) {
    std::fprintf(stderr, "capture failed after %d frame(s)\n", grab.Written);
    return 1;
  }
  std::printf("%d frame(s) written to %s\n", grab.Written, AFile.c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vnx-capture list\n"
               "       vnx-capture grab <camera id or number> <file.y4m> [width height [fps "
               "[frames]]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  // grab needs at least a camera and a file.
  if (command != "list" && !(command == "grab" && argc >= 4)) return Usage();
  IVnxVideoCapture* capture = Open();
  if (!capture) {
    std::fprintf(stderr, "the capture library did not start\n");
    return 1;
  }
  if (std::getenv("VNX_CAPTURE_VERBOSE")) capture->lpVtbl->SetLogLevel(capture, VNX_LOG_VERBOSE);
  // Missing numbers take their defaults, and atoi gives 0 for text that is not a number.
  auto number = [&](int AIndex, int ADefault) {
    return argc > AIndex ? std::atoi(argv[AIndex]) : ADefault;
  };
  // At least one frame is asked for, even when 0 or a negative count is given.
  int result = command == "list" ? List(capture)
                                 : Grab(capture, argv[2], argv[3], number(4, 640), number(5, 480),
                                        number(6, 30), std::max(1, number(7, 30)));
  capture->lpVtbl->Release(capture);
  return result;
}
