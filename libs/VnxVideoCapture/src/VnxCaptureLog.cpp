/*
 * Builds log lines with a prefix of elapsed time, thread id and source position, and hands each
 * one, ending in a newline, to a writer function that by default writes it to standard error. The
 * level and the writer are atomics, read by the header's macro and by LogLine without a lock.
 */
#include "VnxCaptureLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace kvx::capture {

std::atomic<int32_t> GMinLogSeverity{KLogError};

namespace {

const auto GLogStart = std::chrono::steady_clock::now();

void WriteToStandardError(int32_t, std::string_view ALine) {
  // One write per line, so lines of several threads do not interleave.
  size_t done = 0;
  while (done < ALine.size()) {
    ssize_t n = ::write(STDERR_FILENO, ALine.data() + done, ALine.size() - done);
    // An error or a zero-byte write drops the rest of the line.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::atomic<TLogWriter> GWriter{&WriteToStandardError};

}  // namespace

void SetMinLogSeverity(int32_t ASeverity) {
  GMinLogSeverity.store(ASeverity, std::memory_order_relaxed);
}

// A null writer restores the standard-error one, so LogLine never calls a null pointer.
void SetLogWriter(TLogWriter AWriter) { GWriter.store(AWriter ? AWriter : &WriteToStandardError); }

void LogLine(int32_t ASeverity, const char* AFile, int ALine, const char* AFormat, ...) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - GLogStart)
                     .count();
  static thread_local const long tid = ::syscall(SYS_gettid);
  char line[1024];
  int head = std::snprintf(line, sizeof line,
                           "(%lld.%03lld) [%ld] %s:%d: ", static_cast<long long>(elapsed / 1000),
                           static_cast<long long>(elapsed % 1000), tid, AFile, ALine);
  if (head < 0) return;
  // Kept at most 1022 so the body's terminator and the newline still fit: a prefix that fills the
  // buffer leaves one byte for vsnprintf and gives a 1023-byte line.
  size_t used = std::min(static_cast<size_t>(head), sizeof line - 2);
  va_list args;
  va_start(args, AFormat);
  int body = std::vsnprintf(line + used, sizeof line - used - 1, AFormat, args);
  va_end(args);
  if (body > 0) used = std::min(used + static_cast<size_t>(body), sizeof line - 2);
  line[used++] = '\n';
  GWriter.load()(ASeverity, std::string_view(line, used));
}

}  // namespace kvx::capture
