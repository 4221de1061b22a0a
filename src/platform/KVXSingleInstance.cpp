/*
 * Holds the single-instance lock as an open descriptor carrying an exclusive, non-blocking flock;
 * Release or the destructor closes it and so frees the lock.
 */
#include "platform/KVXSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvx {

TKVXSingleInstanceLock::~TKVXSingleInstanceLock() { Release(); }

TKVXInstanceLockResult TKVXSingleInstanceLock::Acquire(const std::filesystem::path& ALockFile) {
  // A second Acquire first gives up a lock already held.
  Release();
  std::error_code ec;
  // Errors making the folder are ignored; open reports them.
  std::filesystem::create_directories(ALockFile.parent_path(), ec);
  // O_CLOEXEC keeps started programs from inheriting the descriptor and with it the lock.
  const int fd = ::open(ALockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    FErrorText = "cannot open " + ALockFile.string() + ": " + std::strerror(errno);
    return TKVXInstanceLockResult::ilFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    // EWOULDBLOCK means another descriptor holds the lock, not a failure.
    if (err == EWOULDBLOCK) return TKVXInstanceLockResult::ilAnotherRuns;
    FErrorText = "cannot lock " + ALockFile.string() + ": " + std::strerror(err);
    return TKVXInstanceLockResult::ilFailed;
  }
  FFd = fd;
  return TKVXInstanceLockResult::ilFirstInstance;
}

void TKVXSingleInstanceLock::Release() {
  if (FFd >= 0) {
    ::close(FFd);  // closing drops the flock
    FFd = -1;
  }
}

std::filesystem::path DefaultInstanceLockFile(const std::string& AName,
                                              const std::filesystem::path& AFallbackDir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path dir =
      runtime && *runtime ? std::filesystem::path(runtime) : AFallbackDir;
  return dir / (AName + ".lock");
}

}  // namespace kvx
