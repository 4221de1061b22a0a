#include "foundation/os/KVXMachinePolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/os/KVXSimpleIni.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

std::atomic<uid_t> GPolicyOwner{0};

bool IsAdministrators(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == GPolicyOwner.load() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The redirected file, opened, when it may stand in for the machine's; -1 otherwise (a refused
// file that exists is worth a warning; a missing one is not there to be trusted).
int OpenRedirect(const std::string& AFile) {
  const int fd = ::open(AFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // Checked on the opened file, so it cannot be swapped between the check and the read.
  if (::fstat(fd, &st) == 0 && IsAdministrators(st)) return fd;
  ::close(fd);
  UtilsLogWarning(nullptr,
                  "Machine policy file %s ignored: it must be root's and writable by root only",
                  AFile);
  return -1;
}

std::string RedirectFile() {
  const char* env = std::getenv(KVXMachinePolicyEnvVar);
  return env && *env ? std::string(env) : std::string();
}

// A missing file is the usual case (no policy); only a file that exists but cannot be read is
// worth a line.
std::optional<TKVXSimpleIni> LoadPolicy() {
  std::string file = RedirectFile();
  int fd = file.empty() ? -1 : OpenRedirect(file);
  if (fd < 0) {
    file = KVXDefaultMachinePolicyFile;
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      UtilsLogWarning(nullptr, "Machine policy file %s cannot be read: %s", file,
                      std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buffer, size_t(n));
  const int readError = n < 0 ? errno : 0;
  ::close(fd);
  if (readError) {
    UtilsLogWarning(nullptr, "Machine policy file %s cannot be read: %s", file,
                    std::strerror(readError));
    return std::nullopt;
  }
  return TKVXSimpleIni::Parse(text);
}

}  // namespace

std::string MachinePolicyFile() {
  const std::string file = RedirectFile();
  if (!file.empty()) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && IsAdministrators(st)) return file;
  }
  return KVXDefaultMachinePolicyFile;
}

uid_t SetMachinePolicyOwnerForTests(uid_t AOwner) { return GPolicyOwner.exchange(AOwner); }

bool MachinePolicyKeyExists(std::string_view AKeyPath) {
  const auto ini = LoadPolicy();
  return ini && ini->FindSection(AKeyPath) != nullptr;
}

std::optional<std::string> ReadMachinePolicyValue(std::string_view AKeyPath,
                                                  std::string_view AName) {
  const auto ini = LoadPolicy();
  if (!ini) return std::nullopt;
  return ini->ReadValue(AKeyPath, AName);
}

std::vector<std::pair<std::string, std::string>> ReadMachinePolicyValues(
    std::string_view AKeyPath) {
  std::vector<std::pair<std::string, std::string>> result;
  const auto ini = LoadPolicy();
  if (!ini) return result;
  if (const auto* section = ini->FindSection(AKeyPath))
    for (const auto& [name, raw] : section->Values)
      result.emplace_back(name, TKVXSimpleIni::Unquote(raw));
  return result;
}

}  // namespace kvx
