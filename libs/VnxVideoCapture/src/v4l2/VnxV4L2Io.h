// The thin seam between the V4L2 back end and the system: device nodes and their links, sysfs
// files, and the calls on an open camera. The real one goes through libv4l2 (so its plug-ins
// apply) with its format conversion off; tests put a scripted camera behind it. Calls fail as
// the system calls do: -1 (or MAP_FAILED) with errno set. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvx::capture {

struct TVnxPollResult {
  bool Readable = false;  // a buffer is ready
  bool Failed = false;    // the camera reports an error or is gone
  bool Woken = false;     // the wake descriptor fired
};

class IVnxV4L2Io {
 public:
  virtual ~IVnxV4L2Io() = default;
  // Entry names of a folder (no "." or ".."); empty when it does not exist.
  virtual std::vector<std::string> ListDirectory(const std::string& APath) = 0;
  // The path with every link resolved; empty when it does not exist.
  virtual std::string ResolvePath(const std::string& APath) = 0;
  // The first line of a small text file, trimmed; empty when missing.
  virtual std::string ReadLine(const std::string& APath) = 0;

  virtual int Open(const std::string& APath) = 0;
  virtual int Close(int AFd) = 0;
  virtual int Ioctl(int AFd, unsigned long ARequest, void* AArg) = 0;
  virtual void* Mmap(size_t ALength, int AFd, int64_t AOffset) = 0;
  virtual int Munmap(void* AAddress, size_t ALength) = 0;
  // Waits until the camera has a buffer or fails, AWakeFd is readable, or ATimeoutMs passes.
  virtual int Poll(int AFd, int AWakeFd, int ATimeoutMs, TVnxPollResult& AResult) = 0;
};

// The system's own, shared by every user.
std::shared_ptr<IVnxV4L2Io> SystemV4L2Io();

}  // namespace kvx::capture
