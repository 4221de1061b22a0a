#include "foundation/os/KVXFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "foundation/os/KVXUniqueFd.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

std::atomic<unsigned> GTempCounter{0};

[[noreturn]] void Raise(TKVXFileWriteStep AStep, const std::string& AFile, int AErrno) {
  static constexpr const char* Verbs[] = {"create", "write", "read", "remove"};
  throw EKVXFileWriteError(
      fmt::format("Cannot {} \"{}\": {}", Verbs[int(AStep)], AFile, std::strerror(AErrno)), AErrno,
      AStep);
}

int WriteAll(int AFd, std::string_view ABytes) {
  for (size_t done = 0; done < ABytes.size();) {
    const ssize_t n = ::write(AFd, ABytes.data() + done, ABytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}

std::string TempNameBeside(const std::string& APath) {
  return fmt::format("{}.{}.{}.tmp", APath, ::getpid(), GTempCounter.fetch_add(1));
}

}  // namespace

bool WriteFileReplacing(const std::string& APath, std::string_view ABytes,
                        const TKVXWriteFileOptions& AOptions) {
  struct stat st {};
  const bool exists = ::stat(APath.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Raise(TKVXFileWriteStep::Create, APath, EISDIR);
  if (exists && AOptions.KeepExisting) return false;
  const std::string temp = TempNameBeside(APath);
  TKVXUniqueFd fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AOptions.Mode));
  if (fd.Get() < 0) Raise(TKVXFileWriteStep::Create, APath, errno);
  if (exists) (void)::fchmod(fd.Get(), st.st_mode & 07777);
  int err = WriteAll(fd.Get(), ABytes);
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  if (fd.Close() != 0 && err == 0) err = errno;
  bool placed = true;
  if (err == 0) {
    if (AOptions.KeepExisting) {
      if (::link(temp.c_str(), APath.c_str()) != 0) {
        if (errno == EEXIST)
          placed = false;
        else
          err = errno;
      }
      ::unlink(temp.c_str());
    } else if (::rename(temp.c_str(), APath.c_str()) != 0) {
      err = errno;
    }
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    Raise(TKVXFileWriteStep::Write, APath, err);
  }
  return placed;
}

bool FileExists(const std::string& AFile) {
  struct stat st {};
  return !AFile.empty() && ::stat(AFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MoveFileReplacing(const std::string& ASource, const std::string& ATarget) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(ASource, ec))) return;
  // rename replaces the target in one step, so a failed move never loses the old file.
  if (::rename(ASource.c_str(), ATarget.c_str()) == 0) return;
  if (errno != EXDEV) Raise(TKVXFileWriteStep::Write, ATarget, errno);
  // Across file systems the move is a copy. The source first goes aside within its own folder:
  // that proves it can be removed (a folder's write permission is not enough: in a sticky one
  // such as /tmp only its owner may) before the target is touched, so a move that cannot finish
  // never leaves two files.
  const std::string aside = TempNameBeside(ASource);
  if (::rename(ASource.c_str(), aside.c_str()) != 0)
    Raise(TKVXFileWriteStep::Remove, ASource, errno);
  try {
    std::ifstream in(aside, std::ios::binary);
    if (!in) Raise(TKVXFileWriteStep::Read, ASource, errno ? errno : EIO);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Raise(TKVXFileWriteStep::Read, ASource, EIO);
    struct stat st {};
    TKVXWriteFileOptions options;
    if (::stat(aside.c_str(), &st) == 0) options.Mode = st.st_mode & 07777;
    WriteFileReplacing(ATarget, bytes, options);
  } catch (...) {
    (void)::rename(aside.c_str(), ASource.c_str());
    throw;
  }
  if (::unlink(aside.c_str()) != 0) Raise(TKVXFileWriteStep::Remove, aside, errno);
}

}  // namespace kvx
