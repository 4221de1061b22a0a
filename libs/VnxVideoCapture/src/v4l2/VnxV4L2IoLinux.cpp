/*
 * Implements the I/O seam over the system. Directory listing, path resolution and file reads go
 * through libc. Camera calls go through libv4l2, so its per-descriptor state sees each open,
 * ioctl, mapping and close. One instance is made on first use and shared by every caller.
 */
#include "VnxV4L2Io.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kvx::capture {

namespace {

class TVnxV4L2IoLinux final : public IVnxV4L2Io {
 public:
  std::vector<std::string> ListDirectory(const std::string& APath) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(APath.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
  }

  std::string ResolvePath(const std::string& APath) override {
    char resolved[PATH_MAX];
    // Gives an empty string for a missing path or a broken link.
    return ::realpath(APath.c_str(), resolved) ? std::string(resolved) : std::string();
  }

  std::string ReadLine(const std::string& APath) override {
    // The "e" mode opens the file close-on-exec.
    std::FILE* file = std::fopen(APath.c_str(), "re");
    if (!file) return {};
    // Only the first 255 bytes of the line are read.
    char line[256] = {};
    bool ok = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!ok) return {};
    std::string text = line;
    // Trailing newlines, carriage returns and spaces are removed; leading spaces stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    return text;
  }

  int Open(const std::string& APath) override {
    // The descriptor is non-blocking, so a dequeue with no buffer ready fails at once instead of
    // waiting; the capture loop dequeues only after poll.
    int fd = ::open(APath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Formats come through as the camera sends them: the conversion is ours.
    if (v4l2_fd_open(fd, V4L2_DISABLE_CONVERSION) < 0) {
      // errno is saved because close may change it, so the caller sees libv4l2's error.
      int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }

  int Close(int AFd) override { return v4l2_close(AFd); }

  int Ioctl(int AFd, unsigned long ARequest, void* AArg) override {
    int result;
    do {
      result = v4l2_ioctl(AFd, ARequest, AArg);
    } while (result < 0 && errno == EINTR);
    return result;
  }

  void* Mmap(size_t ALength, int AFd, int64_t AOffset) override {
    return v4l2_mmap(nullptr, ALength, PROT_READ | PROT_WRITE, MAP_SHARED, AFd, AOffset);
  }

  int Munmap(void* AAddress, size_t ALength) override { return v4l2_munmap(AAddress, ALength); }

  int Poll(int AFd, int AWakeFd, int ATimeoutMs, TVnxPollResult& AResult) override {
    pollfd fds[2] = {{AFd, POLLIN, 0}, {AWakeFd, POLLIN, 0}};
    int result = ::poll(fds, 2, ATimeoutMs);
    // An interrupted poll is reported as a timeout, so the caller simply waits again.
    if (result < 0) return errno == EINTR ? 0 : -1;
    AResult.Readable = (fds[0].revents & POLLIN) != 0;
    // POLLERR, POLLHUP and POLLNVAL mark the camera as failed; the capture loop then dequeues to
    // learn why.
    AResult.Failed = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    AResult.Woken = (fds[1].revents & POLLIN) != 0;
    return result;
  }
};

}  // namespace

std::shared_ptr<IVnxV4L2Io> SystemV4L2Io() {
  // A function-local static, so it is initialized once even when the first calls are concurrent.
  static const auto io = std::make_shared<TVnxV4L2IoLinux>();
  return io;
}

}  // namespace kvx::capture
