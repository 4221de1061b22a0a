#pragma once
// Helpers of the thread, main-loop and scheduler tests.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx::testing {

using kvx::test::TLogCapture;
using kvx::test::TRecordingLog;

inline TKVXPtr<TKVXHeadlessMainLoop> MainLoop() { return GlobalHeadlessMainLoop(); }

// Runs everything queued on the main loop, including what those procedures queue.
inline void DrainMainLoop() {
  auto loop = MainLoop();
  while (loop->ProcessQueued() > 0) {
  }
}

// Polls ACond (real time) up to ATimeout; for results of other threads. The default ceiling is
// generous: CI may run on two busy cores under a sanitizer.
inline bool WaitFor(const std::function<bool()>& ACond,
                    std::chrono::milliseconds ATimeout = std::chrono::milliseconds(60000)) {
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
