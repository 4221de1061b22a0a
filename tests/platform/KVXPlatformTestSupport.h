/*
 * A log hook for the platform tests that records each message as "<level letter> <message>" under
 * a mutex, and counts lines by prefix. TPlatformLogCapture installs a fresh recorder as the global
 * log for its own lifetime.
 */
#pragma once
// Temporary folders (the shared ones) and a recording log hook for the platform tests.

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "KVXTestTempDir.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::test {

class TPlatformRecordingLog : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view m) override { Add("D", m); }
  void LogInfo(TKVXLogSelf, std::string_view m) override { Add("I", m); }
  void LogWarning(TKVXLogSelf, std::string_view m) override { Add("W", m); }
  void LogError(TKVXLogSelf, std::string_view m) override { Add("E", m); }
  void LogError(TKVXLogSelf, const std::exception& e, std::string_view m) override {
    // Only the message text is kept, so counts and matches never depend on the exception's own
    // text.
    Add("E", std::string(m));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  size_t Count(const std::string& APrefix) {
    size_t n = 0;
    // rfind with position 0 can only match at the start, so this counts lines that begin with
    // APrefix, such as "W System bus".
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
  // The destructor clears the global hook whatever is installed, so two captures must not overlap.
  ~TPlatformLogCapture() { SetGlobalUtilsLog(nullptr); }
};

}  // namespace kvx::test
