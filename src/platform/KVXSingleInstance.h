#pragma once
// The single-instance lock of the interactive client: an exclusive flock on a lock file, held
// until the process ends. Main thread.

#include <filesystem>
#include <string>

namespace kvx {

enum class TKVXInstanceLockResult {
  ilFirstInstance,  // the lock is ours
  ilAnotherRuns,    // another process holds it
  ilFailed          // the lock file could not be made; the reason is in the error text
};

class TKVXSingleInstanceLock {
 public:
  TKVXSingleInstanceLock() = default;
  ~TKVXSingleInstanceLock();
  TKVXSingleInstanceLock(const TKVXSingleInstanceLock&) = delete;
  TKVXSingleInstanceLock& operator=(const TKVXSingleInstanceLock&) = delete;

  TKVXInstanceLockResult Acquire(const std::filesystem::path& ALockFile);
  void Release();
  const std::string& ErrorText() const { return FErrorText; }

 private:
  int FFd = -1;
  std::string FErrorText;
};

// "$XDG_RUNTIME_DIR/<name>.lock", else "<AFallbackDir>/<name>.lock".
std::filesystem::path DefaultInstanceLockFile(const std::string& AName,
                                              const std::filesystem::path& AFallbackDir);

}  // namespace kvx
