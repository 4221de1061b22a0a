#pragma once
// Helpers of the thread, main-loop and scheduler tests.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

// Runs AWork on this thread. A deadlock cannot be undone: when AWork has not returned after
// ACeiling, AWhat is reported and the binary aborts, so the run fails instead of hanging. The
// time AWork took is recorded as the test's property "returned_ms".
inline void AbortUnlessDoneWithin(std::chrono::seconds ACeiling, const char* AWhat,
                                  const std::function<void()>& AWork) {
  std::mutex lock;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock guard(lock);
    if (!doneChanged.wait_for(guard, ACeiling, [&] { return done; })) {
      std::fprintf(stderr, "deadlock: %s did not return within %llds\n", AWhat,
                   static_cast<long long>(ACeiling.count()));
      std::abort();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  auto finish = [&] {
    ::testing::Test::RecordProperty("returned_ms",
                                    int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()));
    {
      std::lock_guard guard(lock);
      done = true;
    }
    doneChanged.notify_all();
    watch.join();
  };
  try {
    AWork();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace kvx::testing
