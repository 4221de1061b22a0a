/*
 * Holds the single log callback in an atomic so any thread may set or read it; Log formats a line
 * only when a callback is set, then passes it on.
 */
#include "KVXQuicLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace kvx::quic {

namespace {
std::atomic<nc_log_callback> GLogCallback{nullptr};
}

void SetLogCallback(nc_log_callback ACallback) { GLogCallback.store(ACallback); }

bool LogEnabled() { return GLogCallback.load(std::memory_order_relaxed) != nullptr; }

void Log(int32_t ALevel, const char* AFormat, ...) {
  nc_log_callback callback = GLogCallback.load(std::memory_order_relaxed);
  if (!callback) return;
  char line[512];
  va_list args;
  va_start(args, AFormat);
  // vsnprintf cuts longer lines to 511 characters plus the terminator.
  vsnprintf(line, sizeof line, AFormat, args);
  va_end(args);
  callback(ALevel, line);
}

}  // namespace kvx::quic
