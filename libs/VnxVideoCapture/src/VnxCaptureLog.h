// The library's log: lines at or above the minimal severity go to standard error, each with the
// seconds and milliseconds since logging began, the thread id, the source file and line. Any
// thread. A skipped line costs one relaxed load: the macro tests the level before it formats.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace kvx::capture {

enum : int32_t { KLogVerbose = 0, KLogInfo = 1, KLogWarning = 2, KLogError = 3, KLogNone = 4 };

extern std::atomic<int32_t> GMinLogSeverity;

inline bool LogOn(int32_t ASeverity) {
  return ASeverity >= GMinLogSeverity.load(std::memory_order_relaxed);
}
void SetMinLogSeverity(int32_t ASeverity);

void LogLine(int32_t ASeverity, const char* AFile, int ALine, const char* AFormat, ...)
    __attribute__((format(printf, 4, 5)));

// Where finished lines go (standard error unless a test takes them). Not for use while lines
// are being written.
using TLogWriter = void (*)(int32_t ASeverity, std::string_view ALine);
void SetLogWriter(TLogWriter AWriter);

}  // namespace kvx::capture

#define VNX_LOG(severity, ...)                                                 \
  do {                                                                         \
    if (::kvx::capture::LogOn(severity))                                       \
      ::kvx::capture::LogLine(severity, __FILE_NAME__, __LINE__, __VA_ARGS__); \
  } while (0)
