/*
 * A log hook that records what it is given, plus a scoped installer. Every level override goes
 * through Add, which writes the level letter, a space and the text under FLock. Lines and Contains
 * read a copy taken under the same lock. TLogCapture installs its recorder as the global hook when
 * constructed and clears the global hook when destroyed.
 */
#pragma once
// A log hook that records every line ("<level letter> <text>", an exception as "<text>: <what>"),
// from any thread, installed for the life of the capture.

#include <mutex>
#include <string>
#include <vector>

#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::test {

class TRecordingLog : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view m) override { Add("D", m); }
  void LogInfo(TKVXLogSelf, std::string_view m) override { Add("I", m); }
  void LogWarning(TKVXLogSelf, std::string_view m) override { Add("W", m); }
  void LogError(TKVXLogSelf, std::string_view m) override { Add("E", m); }
  void LogError(TKVXLogSelf, const std::exception& e, std::string_view m) override {
    Add("E", std::string(m) + ": " + e.what());
  }
  void LogFatal(TKVXLogSelf, std::string_view m) override { Add("F", m); }
  void LogFatal(TKVXLogSelf, const std::exception& e, std::string_view m) override {
    Add("F", std::string(m) + ": " + e.what());
  }
  // Returns a copy made under FLock, so a caller can iterate it while other threads keep logging.
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  // Checks for a substring in a snapshot, so a line added after the copy is missed. For example,
  // "W disk full" contains "disk".
  bool Contains(std::string_view APart) {
    for (const auto& line : Lines())
      if (line.find(APart) != std::string::npos) return true;
    return false;
  }

 private:
  void Add(const char* level, std::string_view m) {
    std::lock_guard lock(FLock);
    FLines.push_back(std::string(level) + " " + std::string(m));
  }
  std::mutex FLock;
  std::vector<std::string> FLines;
};

struct TLogCapture {
  TKVXPtr<TRecordingLog> Log = MakeKVX<TRecordingLog>();
  TLogCapture() { SetGlobalUtilsLog(Log); }
  // Sets the hook to null instead of restoring an earlier one, so after a nested capture ends, no
  // hook is installed.
  ~TLogCapture() { SetGlobalUtilsLog(nullptr); }
  std::vector<std::string> Lines() { return Log->Lines(); }
};

}  // namespace kvx::test
