/*
 * Opens, appends to and closes a log file through a raw descriptor. SetActive(true) opens or
 * creates the file, takes an exclusive non-blocking flock and seeks to the end; SetActive(false)
 * closes it. The name can change only while the file is closed. The Ex variant closes before
 * renaming and adds fdatasync and the current offset used for size checks.
 */
#include "foundation/logging/KVXLoggingToFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvx {

TIdLogFile::~TIdLogFile() {
  if (FFd >= 0) ::close(FFd);
}

void TIdLogFile::SetFilename(std::string_view AFilename) {
  if (FFd >= 0) throw EKVXLogFileError("Log file already open");
  FFilename = AFilename;
}

void TIdLogFile::SetActive(bool AActive) {
  if (AActive == GetActive()) return;
  if (!AActive) {
    ::close(FFd);
    FFd = -1;
    return;
  }
  const int fd = ::open(FFilename.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EKVXLogFileError::CreateFmt("Cannot open log file %s: %s", FFilename,
                                      std::strerror(errno));
  // Other writers are kept out, as another instance would garble the file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // The descriptor is closed before throwing, so a refused lock leaves the object closed.
    throw EKVXLogFileError::CreateFmt("Log file %s is in use", FFilename);
  }
  ::lseek(fd, 0, SEEK_END);
  FFd = fd;
}

void TIdLogFile::WriteText(std::string_view AText) {
  if (FFd < 0) return;
  while (!AText.empty()) {
    const ssize_t n = ::write(FFd, AText.data(), AText.size());
    if (n < 0) {
      // An interrupted write is retried, and a short write loops on the remainder.
      if (errno == EINTR) continue;
      throw EKVXLogFileError::CreateFmt("Cannot write log file %s: %s", FFilename,
                                        std::strerror(errno));
    }
    AText.remove_prefix(size_t(n));
  }
}

void TIdLogFileEx::SetFilename(std::string_view AFilename) {
  SetActive(false);
  TIdLogFile::SetFilename(AFilename);
}

void TIdLogFileEx::WriteText(std::string_view AText) { TIdLogFile::WriteText(AText); }

void TIdLogFileEx::Sync() {
  if (FFd >= 0) ::fdatasync(FFd);
}

// Returns 0 while the file is closed.
int64_t TIdLogFileEx::Position() const { return FFd >= 0 ? ::lseek(FFd, 0, SEEK_CUR) : 0; }

}  // namespace kvx
