#pragma once
// Temporary folders and a recording log hook for the platform tests.

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::test {

class TPlatformRecordingLog : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view m) override { Add("D", m); }
  void LogInfo(TKVXLogSelf, std::string_view m) override { Add("I", m); }
  void LogWarning(TKVXLogSelf, std::string_view m) override { Add("W", m); }
  void LogError(TKVXLogSelf, std::string_view m) override { Add("E", m); }
  void LogError(TKVXLogSelf, const std::exception& e, std::string_view m) override {
    Add("E", std::string(m));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  size_t Count(const std::string& APrefix) {
    size_t n = 0;
    for (const auto& l : Lines()) n += l.rfind(APrefix, 0) == 0;
    return n;
  }

 private:
  void Add(const char* level, std::string_view m) {
    std::lock_guard lock(FLock);
    FLines.push_back(std::string(level) + " " + std::string(m));
  }
  std::mutex FLock;
  std::vector<std::string> FLines;
};

struct TPlatformLogCapture {
  TKVXPtr<TPlatformRecordingLog> Log = MakeKVX<TPlatformRecordingLog>();
  TPlatformLogCapture() { SetGlobalUtilsLog(Log); }
  ~TPlatformLogCapture() { SetGlobalUtilsLog(nullptr); }
};

// A fresh folder under the system's temporary folder, removed with the object.
struct TTempDir {
  std::filesystem::path Path;
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvxplat-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(Path, ec);
  }
  std::string operator/(const std::string& AName) const { return (Path / AName).string(); }
};

}  // namespace kvx::test
