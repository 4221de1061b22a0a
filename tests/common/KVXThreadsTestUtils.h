#pragma once
// Helpers of the thread, main-loop and scheduler tests.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::testing {

// Records every line written through the utility log hook, from any thread.
class TRecordingLog : public TKVXUtilsLogHook {
 public:
  void LogDebug(TKVXLogSelf, std::string_view m) override { Add("D", m); }
  void LogInfo(TKVXLogSelf, std::string_view m) override { Add("I", m); }
  void LogWarning(TKVXLogSelf, std::string_view m) override { Add("W", m); }
  void LogError(TKVXLogSelf, std::string_view m) override { Add("E", m); }
  void LogError(TKVXLogSelf, const std::exception& e, std::string_view m) override {
    Add("E", std::string(e.what()) + "|" + std::string(m));
  }
  void LogFatal(TKVXLogSelf, std::string_view m) override { Add("F", m); }
  void LogFatal(TKVXLogSelf, const std::exception& e, std::string_view m) override {
    Add("F", std::string(e.what()) + "|" + std::string(m));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  bool Contains(const std::string& APart) {
    for (auto& l : Lines())
      if (l.find(APart) != std::string::npos) return true;
    return false;
  }

 private:
  void Add(const char* level, std::string_view m) {
    std::lock_guard lock(FLock);
    FLines.push_back(std::string(level) + ":" + std::string(m));
  }
  std::mutex FLock;
  std::vector<std::string> FLines;
};

struct TLogCapture {
  TKVXPtr<TRecordingLog> Log = MakeKVX<TRecordingLog>();
  TLogCapture() { SetGlobalUtilsLog(Log); }
  ~TLogCapture() { SetGlobalUtilsLog(nullptr); }
};

inline TKVXPtr<TKVXHeadlessMainLoop> MainLoop() { return GlobalHeadlessMainLoop(); }

// Runs everything queued on the main loop, including what those procedures queue.
inline void DrainMainLoop() {
  auto loop = MainLoop();
  while (loop->ProcessQueued() > 0) {
  }
}

// Polls ACond (real time) up to ATimeout; for results of other threads.
inline bool WaitFor(const std::function<bool()>& ACond,
                    std::chrono::milliseconds ATimeout = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + ATimeout;
  while (!ACond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for ACond while running the main loop.
inline bool PumpUntil(const std::function<bool()>& ACond,
                      std::chrono::milliseconds ATimeout = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + ATimeout;
  while (!ACond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MainLoop()->WaitAndProcess(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kvx::testing
